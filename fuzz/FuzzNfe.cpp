// Fuzz target: the NF-e reader (what ImportaNFe does with a file's bytes).
// Any input is either refused with a reason, or read as a note whose key is
// valid and whose parts are non-negative and add up to its total, or as a
// cancellation with a valid key. Never a crash, a leak or a hang.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz/FuzzSupport.h"
#include "server/nfe/AccessKey.h"
#include "server/nfe/NfeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hlv::server::nfe;
    using hlv::fuzz::Broken;
    const NfeReadResult r = ReadNfe(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* refusal = std::get_if<FileRefusal>(&r)) {
        if (refusal->message.empty()) Broken("a refusal says why");
    } else if (const auto* note = std::get_if<NfeNote>(&r)) {
        if (!IsValidAccessKey(note->key)) Broken("a note read has a valid key", note->key);
        if (note->parts.empty()) Broken("a note read has parts");
        hlv::server::Cents sum = 0;
        for (const auto& p : note->parts) {
            if (p.amount < 0) Broken("a part is not negative", p.cfop);
            sum += p.amount;
        }
        if (sum != note->total) Broken("the parts add up to vNF", note->key);
    } else {
        const auto& c = std::get<NfeCancellation>(r);
        if (!IsValidAccessKey(c.key)) Broken("a cancellation read has a valid key", c.key);
    }
    return 0;
}
