# Writes a resource file into a C++ source as a byte array, so the library
# carries its base resource and needs no file beside it.
# Run with -DIN=<resource file> -DOUT=<file.cpp> -DSYMBOL=<function name>.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp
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
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
