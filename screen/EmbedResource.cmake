# Writes every file of the screen resource folder (and its pictures/) into a
# C++ source as raw bytes, looked up by relative path at run time
# (screen/ScreenResource.h). Run with -DDIR=<resource dir> -DOUT=<file.cpp>.
file(GLOB_RECURSE files RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(body "")
set(table "")
set(i 0)
foreach(rel IN LISTS files)
  if(rel MATCHES "(^|/)\\." OR rel MATCHES "~$")
    continue()
  endif()
  file(READ ${DIR}/${rel} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "static const unsigned char kData${i}[] = {${bytes}0x00};\n")
  string(APPEND table "    {\"${rel}\", reinterpret_cast<const char*>(kData${i}), ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from screen/resource by EmbedResource.cmake; do not edit.
#include <cstddef>
#include \"screen/ScreenResource.h\"
namespace {
${body}
const hlv30512::TEmbeddedFile kFiles[] = {
${table}    {nullptr, nullptr, 0}};
}  // namespace
namespace hlv30512 {
const TEmbeddedFile* EmbeddedFiles() { return kFiles; }
}  // namespace hlv30512
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
