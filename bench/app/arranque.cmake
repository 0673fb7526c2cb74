# Start-up and shut-down of the whole program, timed in a child process.
add_executable(banco_arranque_proceso ${CMAKE_CURRENT_LIST_DIR}/arranque_proceso.cpp)
target_link_libraries(banco_arranque_proceso PRIVATE velisto_raiz)
add_dependencies(banco_arranque_proceso velisto_nucleo)
add_executable(banco_arranque ${CMAKE_CURRENT_LIST_DIR}/arranque_medida.cpp)
target_link_libraries(banco_arranque PRIVATE Qt6::Core benchmark::benchmark_main)
target_compile_definitions(banco_arranque PRIVATE
  VELISTO_BANCO_ARRANQUE="$<TARGET_FILE:banco_arranque_proceso>")
