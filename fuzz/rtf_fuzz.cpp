// libFuzzer entry point for the RTF reader. Besides "no crash, no leak, no
// undefined behaviour" it checks that every document read keeps the model's
// promises, and that tight limits either fail or give the same document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "RtfDocumentCheck.h"
#include "rtf/RtfReader.h"

namespace {

// Prints what and aborts when condition is false, so libFuzzer keeps the input as a crash.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "rtf_fuzz: %s\n", what);
        std::abort();
    }
}

// Compares the paragraph count, then each paragraph's run count, mark format, format, marker and
// marker format, then each run's text and format; formats are compared only through operator==.
bool SameDocument(const RtfDocument& a, const RtfDocument& b) {
    if (a.paragraphs.size() != b.paragraphs.size()) {
        return false;
    }
    for (std::size_t p = 0; p < a.paragraphs.size(); ++p) {
        const auto& runsA = a.paragraphs[p].runs;
        const auto& runsB = b.paragraphs[p].runs;
        const RtfParagraph& paragraphA = a.paragraphs[p];
        const RtfParagraph& paragraphB = b.paragraphs[p];
        if (runsA.size() != runsB.size() || !(paragraphA.markFormat == paragraphB.markFormat) ||
            !(paragraphA.format == paragraphB.format) || paragraphA.marker != paragraphB.marker ||
            !(paragraphA.markerFormat == paragraphB.markerFormat)) {
            return false;
        }
        for (std::size_t r = 0; r < runsA.size(); ++r) {
            if (runsA[r].text != runsB[r].text || !(runsA[r].format == runsB[r].format)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    RtfDocument document;
    const RtfReader::Status status = RtfReader().Parse(input, document);
    // Problem is called again for the message; its temporary string lives until Require returns,
    // so the c_str pointer stays valid.
    Require(rtftest::Problem(document).empty(), rtftest::Problem(document).c_str());
    // A failed parse must leave no paragraphs behind.
    Require(status == RtfReader::Status::Ok || document.paragraphs.empty(),
            "failed parse left a document");

    // Six levels of groups and 24 elements: a reader that hits either limit may fail, but must not
    // give a different document.
    RtfReader::Limits tight;
    tight.maxGroupDepth = 6;
    tight.maxElements = 24;
    RtfDocument small;
    const RtfReader::Status smallStatus = RtfReader(tight).Parse(input, small);
    Require(rtftest::Problem(small).empty(), rtftest::Problem(small).c_str());
    // Only a success is compared: an input too deep for these limits may fail here, but one that
    // passes here must also have passed with the defaults and read to the same document.
    if (smallStatus == RtfReader::Status::Ok) {
        Require(status == RtfReader::Status::Ok, "tight limits passed where default ones failed");
        Require(SameDocument(document, small), "tight limits changed the document");
    }
    return 0;
}
