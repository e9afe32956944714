# Writes data files into a C++ source as byte arrays, so that a library or a
# program carries its data and needs no file beside it. A CMake script, run
# by a custom command (cmake -D... -P cmake/EmbedResource.cmake):
#   -DIN=<file> -DOUT=<file.cpp> -DSYMBOL=<name>
#       one file, whole: const std::string& hlv::<name>();
#   -DDIR=<folder> -DOUT=<file.cpp> -DSYMBOL=<name> -DNAMESPACE=<ns> -DHEADER=<header>
#       every file of the folder and below (not hidden ones, not editor
#       backups), sorted by relative path, as the table
#       const TEmbeddedFile* <ns>::<name>() that <header> declares, ended by
#       an entry with a null path.
# The output is replaced only when its text changes, so an unchanged resource
# recompiles nothing.

# The bytes of path as "0x..," initialisers (with a terminating zero added by
# the caller) and their number.
function(hlv_embed_bytes path out_bytes out_size)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out_bytes} "${bytes}" PARENT_SCOPE)
  set(${out_size} ${size} PARENT_SCOPE)
endfunction()

if(NOT DEFINED OUT OR NOT DEFINED SYMBOL)
  message(FATAL_ERROR "EmbedResource.cmake: OUT and SYMBOL are required")
endif()

if(DEFINED IN)
  hlv_embed_bytes(${IN} bytes size)
  set(text
"// Generated from ${IN} by EmbedResource.cmake; do not edit.
#include <string>
namespace {
const unsigned char kData[] = {${bytes}0x00};
}  // namespace
namespace hlv {
const std::string& ${SYMBOL}() {
    static const std::string text(reinterpret_cast<const char*>(kData), ${size});
    return text;
}
}  // namespace hlv
")
elseif(DEFINED DIR)
  if(NOT DEFINED NAMESPACE OR NOT DEFINED HEADER)
    message(FATAL_ERROR "EmbedResource.cmake: a folder needs NAMESPACE and HEADER")
  endif()
  file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
  list(SORT files)
  set(body "")
  set(table "")
  set(i 0)
  foreach(rel IN LISTS files)
    if(rel MATCHES "(^|/)\\." OR rel MATCHES "~$")
      continue()
    endif()
    hlv_embed_bytes(${DIR}/${rel} bytes size)
    string(APPEND body "static const unsigned char kData${i}[] = {${bytes}0x00};\n")
    string(APPEND table "    {\"${rel}\", reinterpret_cast<const char*>(kData${i}), ${size}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  set(text
"// Generated from ${DIR} by EmbedResource.cmake; do not edit.
#include <cstddef>
#include \"${HEADER}\"
namespace {
${body}
const ${NAMESPACE}::TEmbeddedFile kFiles[] = {
${table}    {nullptr, nullptr, 0}};
}  // namespace
namespace ${NAMESPACE} {
const TEmbeddedFile* ${SYMBOL}() { return kFiles; }
}  // namespace ${NAMESPACE}
")
else()
  message(FATAL_ERROR "EmbedResource.cmake: name a file (IN) or a folder (DIR)")
endif()

file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
