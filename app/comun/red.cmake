# The HTTP/1.1 server layer for requests from the home network (party page,
# TV library, phone microphone), the pairing code they ask for and the
# discovery answer that lets the home network find them.
# http_parser ships no pkg-config file.
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
add_library(velisto_servidor_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/codigo_emparejado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conexion_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peticion_servidor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/respondedor_descubrimiento.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servidor_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texto_limpio.cpp)
target_include_directories(velisto_servidor_http PRIVATE ${HTTP_PARSER_INCLUDE_DIR})
target_link_libraries(velisto_servidor_http PUBLIC velisto_comun Qt6::Network Qt6::WebSockets
  PRIVATE ${HTTP_PARSER_LIBRARY})
