# The shared interface pieces: visual style, navigation, in-window dialogs,
# notices, the per-frame ticker, window and platform glue, the icons and the
# small widgets every screen shares (switch, chip, cut text, dialog forms).
add_library(velisto_comun_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/escena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fondo_escena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boton_escena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texto_degradado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rotulo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portada.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pantalla.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navegador.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogo_escena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aviso.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ticker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ventana.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plataforma.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro_fallos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iconos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interruptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texto_cortado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formulario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogo_confirmar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/barra_superior.cpp
  ${CMAKE_CURRENT_LIST_DIR}/marco_desplazable.cpp)
target_link_libraries(velisto_comun_ui PUBLIC velisto_comun velisto_l10n Qt6::Widgets)
