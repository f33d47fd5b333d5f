// Fuzz target for the archive reader's checks alone, in memory: the header,
// the catalogue (record by record, within its memory budget), the streams'
// placement and every entry's stream check. Nothing touches the file system,
// so it runs thousands of inputs a second; archive_fuzz keeps covering the
// extraction to disk.
//
// Beside the sanitizers' checks it asserts what the reader promises: an
// accepted catalogue stays within its budget and has no overlapping streams,
// each entry's output path is a relative path, and a stream that passes its
// check passes it again with the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "PlainForm.h"
#include "archive/CZPackedFile.h"
#include "archive/PackReader.h"

namespace {

// A small fixed part of the catalogue's budget, so that small inputs reach
// the limit (and each input stays quick).
constexpr std::uint64_t kBudgetBase = 16u << 10;

void Fail(const char* what) {
    std::fprintf(stderr, "catalog_fuzz: %s\n", what);
    std::abort();
}

// Collects an entry's bytes, up to a bound that the harness chose.
class CollectSink : public zorvane::PackStreamSink {
  public:
    bool Write(const unsigned char* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    std::vector<unsigned char> bytes;
};

void CheckEntries(zorvane::PackSource& source, const zorvane::PackEntries& entries,
                  std::uint64_t size) {
    std::uint64_t cost = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& e : entries) {
        cost += zorvane::PackEntryCost(*e);
        if (e->nOffset < 0) {
            Fail("an accepted entry has no offset in the archive");
        }
        if (e->nPackedSize > 0) {
            const auto offset = static_cast<std::uint64_t>(e->nOffset);
            spans.emplace_back(offset, offset + e->nPackedSize);
        }
        char rel[zorvane::kPathBufSize];
        if (zorvane::MakePackEntryPath(rel, e->szOutputPath, e->szFname) && rel[0] == '/') {
            Fail("an entry path is absolute");
        }
        if (!zorvane::StreamPackEntry(source, *e, nullptr)) {
            continue;
        }
        CollectSink sink;
        if (!zorvane::StreamPackEntry(source, *e, &sink) || sink.bytes.size() != e->nSize) {
            Fail("a checked stream gave other bytes the second time");
        }
    }
    if (cost > zorvane::kPackEntryBudgetFactor * size + kBudgetBase) {
        Fail("the catalogue exceeds its budget");
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            Fail("an accepted archive has overlapping streams");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> built;
    if (zv_fuzz::BuildFromPlainForm(data, size, built)) {
        data = built.data();
        size = built.size();
    }
    zorvane::MemoryPackSource source(data, size);
    zorvane::PackEntries entries;
    if (zorvane::ReadPackCatalog(source, entries, kBudgetBase) == zorvane::PackStatus::kOk) {
        CheckEntries(source, entries, size);
    }
    return 0;
}
