# hlv_embed_resource(OUT file.cpp DIR folder SYMBOL name NAMESPACE ns HEADER header)
# hlv_embed_resource(OUT file.cpp FILE file SYMBOL name)
# A build step that writes a resource into a C++ source of the build tree
# (EmbedResource.cmake beside this file says what the source defines), run
# again whenever a file of the resource or the script changes. Add OUT to the
# sources of the library that carries the resource. Used by this tree and,
# installed with the platform package, by screens built outside it.
function(hlv_embed_resource)
  cmake_parse_arguments(E "" "OUT;DIR;FILE;SYMBOL;NAMESPACE;HEADER" "" ${ARGN})
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResource.cmake)
  if(NOT E_OUT OR NOT E_SYMBOL OR (NOT E_DIR AND NOT E_FILE))
    message(FATAL_ERROR "hlv_embed_resource: OUT, SYMBOL and a DIR or a FILE are required")
  endif()
  if(E_DIR)
    if(NOT E_NAMESPACE OR NOT E_HEADER)
      message(FATAL_ERROR "hlv_embed_resource: a DIR needs NAMESPACE and HEADER")
    endif()
    # Every file the script embeds (it skips hidden files and editor backups).
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${E_DIR}/*)
    set(args -DDIR=${E_DIR} -DNAMESPACE=${E_NAMESPACE} -DHEADER=${E_HEADER})
  else()
    set(files ${E_FILE})
    set(args -DIN=${E_FILE})
  endif()
  get_filename_component(name ${E_OUT} NAME)
  add_custom_command(
      OUTPUT ${E_OUT}
      COMMAND ${CMAKE_COMMAND} -DOUT=${E_OUT} -DSYMBOL=${E_SYMBOL} ${args} -P ${script}
      DEPENDS ${files} ${script}
      COMMENT "Embedding the resource ${name}"
      VERBATIM)
endfunction()
