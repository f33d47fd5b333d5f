// The text of an RTF document as the reader keeps it: a list of paragraphs of
// formatted runs with their paragraph properties and list markers (see
// RtfParagraph, RtfRun and RtfParagraphFormat). Page layout, page and section
// breaks, fonts by name, tab stops, tables and pictures are not kept.
#pragma once

#include <vector>

#include "rtf/RtfParagraph.h"

struct RtfDocument {
    std::vector<RtfParagraph> paragraphs;
};
