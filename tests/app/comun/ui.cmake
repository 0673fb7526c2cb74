add_library(velisto_soporte_qt STATIC ${CMAKE_SOURCE_DIR}/tests/soporte/app_qt.cpp)
target_link_libraries(velisto_soporte_qt PUBLIC velisto_soporte_pruebas Qt6::Widgets Qt6::Test)

velisto_prueba(app_comun_escena_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/escena_test.cpp
  LIBS velisto_comun_ui velisto_soporte_qt
  LABELS app)
velisto_prueba(app_comun_dialogos_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogos_test.cpp
  LIBS velisto_comun_ui velisto_soporte_qt
  LABELS app)
velisto_prueba(app_comun_navegacion_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/navegacion_test.cpp
  LIBS velisto_comun_ui velisto_soporte_qt Qt6::Test
  LABELS app)
