// Reading a packed archive's catalogue and checking its streams, with memory
// and work bounded by the archive's own size whatever its bytes claim.
//
// The catalogue is decompressed record by record straight into entries, so
// its decompressed form is never held whole. The entries may cost at most
// kPackEntryBudgetFactor times the archive's size plus kPackEntryBudgetBase
// bytes; a catalogue that claims more (a "catalogue bomb": a small stream
// that inflates to a huge run of records) is refused. Streams must not
// overlap: the writer never makes overlapping streams, and an archive whose
// records share bytes could make every check and extraction repeat the same
// work without end. Gaps between streams and any order of them stay allowed.
//
// Streams are read, digested and decompressed in blocks, so checking or
// extracting an entry holds a few blocks whatever its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/PackCatalog.h"
#include "archive/PackSource.h"
#include "archive/stFileImage.h"

namespace zorvane {

inline constexpr std::uint64_t kPackEntryBudgetFactor = 3;
inline constexpr std::uint64_t kPackEntryBudgetBase = 12u << 20;

using PackEntries = std::vector<std::unique_ptr<stFileImage>>;

// Memory that an entry read from an archive costs (object, texts, list slot).
std::size_t PackEntryCost(const stFileImage& entry);

// Reads and checks the header, the catalogue and the streams' placement of
// the archive in source, appending one archived entry per record to entries
// (which the caller empties on failure). Statuses in the order they are
// checked: kTooShort, kBadMagic, kBadVersion, kBadSizes, kCutShort,
// kBadChecksum, kBadCatalog, kTooLarge, kOverlap; kNoMemory when an
// allocation fails.
// budgetBase replaces kPackEntryBudgetBase (tests and fuzzing use a small
// one to reach the limit with small inputs).
PackStatus ReadPackCatalog(PackSource& source, PackEntries& entries,
                           std::uint64_t budgetBase = kPackEntryBudgetBase);

// Receives an entry's bytes block by block; false stops the stream.
class PackStreamSink {
  public:
    virtual ~PackStreamSink() = default;
    virtual bool Write(const unsigned char* data, std::size_t size) = 0;
};

// Reads an archived entry's stream from source in blocks, digests it and
// decompresses it, handing the bytes to sink when one is given. True when
// the stream lies within the source, its digest matches and it decompresses
// to exactly the entry's length. The digest is known only at the end: a
// caller that must not act on damaged bytes checks first (sink null) and
// then reads again, and undoes what the sink did when the second pass fails.
bool StreamPackEntry(PackSource& source, const stFileImage& entry, PackStreamSink* sink);

// Reads an archived entry's stream in blocks and answers whether it lies
// within the source and its digest matches, without decompressing it.
bool PackStreamDigestMatches(PackSource& source, const stFileImage& entry);

// Whether an archived entry's sizes can be true for an archive of
// archiveSize bytes: its stream lies inside, is not empty, and can
// decompress to the entry's length.
bool IsPackEntryPlausible(const stFileImage& entry, std::uint64_t archiveSize);

}  // namespace zorvane
