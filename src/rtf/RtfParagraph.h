// One paragraph of an RTF document: its runs in reading order and its
// paragraph properties. Runs are never empty, and two neighbouring runs never
// have the same format. A paragraph with no runs is an empty line; markFormat,
// the format in effect where the paragraph ends, gives it its height.
//
// A list item keeps its bullet or number apart from its text: marker is the
// label as the writer rendered it ("•", "3.", "b)"), without the tab that
// follows it in the file, in markerFormat. It is empty for other paragraphs.
#pragma once

#include <string>
#include <vector>

#include "rtf/RtfParagraphFormat.h"
#include "rtf/RtfRun.h"

struct RtfParagraph {
    std::vector<RtfRun> runs;
    RtfCharFormat markFormat;
    RtfParagraphFormat format;
    std::u16string marker;
    RtfCharFormat markerFormat;
};
