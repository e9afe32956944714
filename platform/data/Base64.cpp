#include "platform/data/Base64.h"

#include <openssl/evp.h>

namespace hlv {

std::string EncodeBase64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    // The decoder takes whole groups of four and skips blanks around them;
    // neither is base64 as we send it.
    if (text.size() % 4 != 0 || text.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
    // Padding only closes the text, at most two characters of it.
    const auto pad = text.find('=');
    if (pad != std::string_view::npos &&
        (pad + 2 < text.size() || text.substr(pad).find_first_not_of('=') != std::string_view::npos))
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // The padding decodes as zero bytes that are not part of the data.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

}  // namespace hlv
