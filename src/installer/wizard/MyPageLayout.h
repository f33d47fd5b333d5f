// MyPageLayout: helpers for the layouts of the installer's pages and window.
//
// Every page view of the interface description lays its controls out in a
// vertical layout that may end with a stretch. Code that adds a control to a
// page (a note, a reason) puts it with MyAppendToPage below the page's other
// controls and above that stretch, so that it takes part in the layout: it is
// never cut, and the window grows when it needs the room.
#pragma once

#include <QSize>
#include <QWidget>

// Adds widget to page's layout after its last control (before a trailing
// stretch). A page without a layout gets a vertical one first.
void MyAppendToPage(QWidget* page, QWidget* widget);

// The size that the top-level window needs so that its content is shown
// whole: at least described (its size in the interface description), wider
// where the content's widest line needs it, and taller where word-wrapped
// texts need more lines at that width.
QSize MyNeededWindowSize(QWidget* window, const QSize& described);
