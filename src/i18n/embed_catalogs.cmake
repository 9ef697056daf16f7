# Writes a C++ source that holds the catalog files as byte arrays.
# Called with -DENGLISH=<ftl> -DGERMAN=<ftl> -DOUTPUT=<cpp>.
function(vemo_bytes_of file out_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Break the array into lines of 24 bytes to keep the generated file readable.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
  set(${out_var}_size ${byte_count} PARENT_SCOPE)
endfunction()

vemo_bytes_of(${ENGLISH} english)
vemo_bytes_of(${GERMAN} german)

set(content "// Generated from en-US.ftl and de-DE.ftl; do not edit.
#include \"i18n/catalog_sources.hpp\"

namespace vemo::i18n {
namespace {
constexpr unsigned char english_bytes[] = {
    ${english} 0};
constexpr unsigned char german_bytes[] = {
    ${german} 0};
}  // namespace

std::string_view english_catalog_source() { return {reinterpret_cast<const char*>(english_bytes), ${english_size}}; }
std::string_view german_catalog_source() { return {reinterpret_cast<const char*>(german_bytes), ${german_size}}; }

}  // namespace vemo::i18n
")
file(WRITE ${OUTPUT}.tmp "${content}")
# Only touch the output when it changed, so an unrelated reconfigure rebuilds nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
