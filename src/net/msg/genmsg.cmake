# zv_net_messages(<library> <description>): the channel's messages, generated
# by genmsg.py from the description, enter the library: the header at the
# path the description names (below the library's gen/ folder, which users of
# the library include from) and the source with the definitions and tables.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZV_GENMSG ${CMAKE_CURRENT_LIST_DIR}/genmsg.py)
function(zv_net_messages library description)
  get_filename_component(name ${description} NAME_WE)
  file(STRINGS ${description} header_line REGEX "^header ")
  string(REGEX REPLACE "^header +" "" header "${header_line}")
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/gen)
  add_custom_command(
    OUTPUT ${gen}/${header} ${gen}/${name}_msgs.cpp
    COMMAND ${Python3_EXECUTABLE} ${ZV_GENMSG} ${description} ${gen}/${header} ${gen}/${name}_msgs.cpp
    DEPENDS ${description} ${ZV_GENMSG}
    COMMENT "Generating the messages of ${name}"
    VERBATIM)
  target_sources(${library} PRIVATE ${gen}/${header} ${gen}/${name}_msgs.cpp)
  target_include_directories(${library} PUBLIC ${gen})
endfunction()
