// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing and linking a dynamic-disk database of N component and N partition
// records (one volume, one disk): time per record must stay flat as N grows.
// The records are made here: no tool writes a database of this size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "layout/VblkDatabase.h"
#include "layout/VblkRecords.h"

namespace {

// Writes a count byte, then the value's bytes most significant first: 2048 gives 02 08 00, and 0
// still gives one byte, 01 00.
void PutVar(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t bytes[8];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(value);
        value >>= 8;
    } while (value != 0);
    out.push_back(static_cast<uint8_t>(n));
    while (n > 0) out.push_back(bytes[--n]);
}

// Writes a length byte then the characters with no terminator; an empty string writes just the
// byte 0.
void PutText(std::vector<uint8_t>& out, const char* text) {
    const size_t n = std::char_traits<char>::length(text);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), text, text + n);
}

// One unit of 128 bytes holding a whole record of `type` with `data`.
void AddUnit(std::vector<uint8_t>& region, uint32_t id, uint8_t type, const std::vector<uint8_t>& data) {
    // Zero-filled unit: "VBLK" at 0, the id at 8 to 11, the fragment count at 15, the type at 19,
    // the data length at 23 and the data from 24.
    std::vector<uint8_t> unit(korvix::VblkDatabase::kUnitSize, 0);
    unit[0] = 'V', unit[1] = 'B', unit[2] = 'L', unit[3] = 'K';
    // Big-endian: id 3 becomes 00 00 00 03.
    for (int i = 0; i < 4; ++i) unit[8 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    unit[15] = 1;  // one fragment
    unit[19] = type;
    unit[23] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), unit.begin() + 24);
    region.insert(region.end(), unit.begin(), unit.end());
}

// Unit ids run from 1 in order: the volume, then the disk, then a component and a partition per
// record, so N records give 2 + 2N units.
std::vector<uint8_t> MakeDatabase(uint32_t records) {
    std::vector<uint8_t> region;
    uint32_t id = 1;
    std::vector<uint8_t> d;
    // The resize calls leave runs of zero bytes between the fields that are set.
    PutVar(d, 1), PutText(d, "Volume1"), PutText(d, "gen"), d.resize(d.size() + 15), d.push_back(3);
    d.resize(d.size() + 6), PutVar(d, 1), d.resize(d.size() + 16), PutVar(d, 2048), d.resize(d.size() + 21);
    AddUnit(region, id++, korvix::kVblkVolume, d);
    d.clear(), PutVar(d, 2), PutText(d, "Disk1"), PutText(d, "id"), PutText(d, "");
    AddUnit(region, id++, korvix::kVblkDisk, d);
    for (uint32_t i = 0; i < records; ++i) {
        const uint64_t component = 1000 + i;
        d.clear(), PutVar(d, component), PutText(d, "C"), PutText(d, "ACTIVE"), d.push_back(1);
        d.resize(d.size() + 4), PutVar(d, 1), d.resize(d.size() + 16), PutVar(d, 1);
        AddUnit(region, id++, korvix::kVblkComponent, d);
        d.clear(), PutVar(d, 1'000'000 + i), PutText(d, "P"), d.resize(d.size() + 12 + 16);
        // The partition carries its component's object id (1000 + i), which is what parsing must
        // link back.
        PutVar(d, 1), PutVar(d, component), PutVar(d, 2);
        AddUnit(region, id++, korvix::kVblkPartition, d);
    }
    return region;
}

void BM_ParseVblkDatabase(benchmark::State& state) {
    // The region is built once outside the timed loop, so only parsing and linking are measured.
    const std::vector<uint8_t> region = MakeDatabase(static_cast<uint32_t>(state.range(0)));
    size_t linked = 0;
    for (auto _ : state) {
        const korvix::VblkDatabase db = korvix::ParseVblkDatabase(region);
        // Keeping the component count read from the parsed result, and passing it to
        // DoNotOptimize, stops the parse from being optimised away.
        linked = db.ComponentsOf(0).size();
        benchmark::DoNotOptimize(linked);
    }
    // Counts 2N records per iteration, so the reported rate is per record and stays flat only if
    // parsing scales linearly.
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
    state.counters["components_linked"] = static_cast<double>(linked);
    state.counters["MB"] = static_cast<double>(region.size()) / 1e6;
}
// Sizes 1000, 10000 and 40000 show whether time per record grows with N.
BENCHMARK(BM_ParseVblkDatabase)->Arg(1000)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
