// Fuzz target: the data-packet and change-packet decoders, as the client and
// the server run them on what arrives from the other side. Any input either
// decodes or is refused with PacketError, the same way by the direct reader
// and over a value tree; a decoded packet encodes and decodes back to itself;
// a data packet that fits a declared set loads into it with SetData (copied
// or moved) and reads back the same rows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "platform/data/Field.h"
#include "platform/data/Packet.h"

namespace {

// The months list of the screen: every field type and sized texts.
hlv::TClientDataSet& MonthsSet() {
    static hlv::TClientDataSet* set = [] {
        auto* s = new hlv::TClientDataSet(nullptr, "cdsFuzz");
        s->AddField("CDEMPRESA", hlv::TFieldType::ftString, 2);
        s->AddField("DTREFRECEITABR", hlv::TFieldType::ftDateTime);
        s->AddField("VRRECEITABR", hlv::TFieldType::ftFloat);
        s->AddField("IDSTATUSMES", hlv::TFieldType::ftString, 1);
        s->AddField("CDMES", hlv::TFieldType::ftInteger);
        s->AddIndex("PorMes", "DTREFRECEITABR");
        s->SetIndexName("PorMes");
        return s;
    }();
    return *set;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void DataPacketCase(const std::string& text) {
    // The direct reader and the decoding over a value tree agree on every
    // input: the same packet or the same error.
    std::string treeError;
    hlv::DataPacket tree;
    try {
        tree = hlv::DecodeDataPacketViaTree(text);
    } catch (const hlv::PacketError& e) {
        treeError = e.what();
    }
    hlv::DataPacket p;
    try {
        p = hlv::DecodeDataPacket(text);
    } catch (const hlv::PacketError& e) {
        Check(e.what() == treeError, "the direct reader refuses with the tree decoding's error");
        return;
    }
    Check(treeError.empty() && p == tree, "the direct reader gives the tree decoding's packet");
    hlv::DataPacket again = hlv::DecodeDataPacket(hlv::EncodeDataPacket(p));
    Check(again == p, "a data packet survives encoding and decoding");

    hlv::TClientDataSet& set = MonthsSet();
    try {
        set.SetData(p);
    } catch (const hlv::EDatabaseError&) {
        return;  // does not fit the declared fields; the set keeps what it had
    }
    Check(set.RecordCount() == static_cast<int>(p.rows.size()), "SetData keeps every row");
    Check(set.Data().rows.size() == p.rows.size(), "Data() gives every row back");
    const hlv::DataPacket copied = set.Data();
    hlv::DataPacket moved = p;
    set.SetData(std::move(moved));
    Check(set.Data() == copied, "SetData of a moved packet loads what a copy loads");
    for (set.First(); !set.Eof(); set.Next())
        for (const char* f : {"CDEMPRESA", "DTREFRECEITABR", "VRRECEITABR", "IDSTATUSMES", "CDMES"})
            (void)set.FieldByName(f).AsString();
    set.Close();
}

void ChangePacketCase(const std::string& text) {
    hlv::ChangePacket p;
    try {
        p = hlv::DecodeChangePacket(text);
    } catch (const hlv::PacketError&) {
        return;
    }
    hlv::ChangePacket again = hlv::DecodeChangePacket(hlv::EncodeChangePacket(p));
    Check(again == p, "a change packet survives encoding and decoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DataPacketCase(text);
    ChangePacketCase(text);
    return 0;
}
