/*
 * Adds controls to a page's vertical layout and works out the size a top-level window needs for
 * its laid-out content, so that a page which gains controls can be grown to show them whole.
 */
#include "installer/wizard/MyPageLayout.h"

#include <QBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QSpacerItem>
#include <algorithm>

void MyAppendToPage(QWidget* page, QWidget* widget) {
    if (page == nullptr || widget == nullptr) {
        return;
    }
    auto* layout = qobject_cast<QBoxLayout*>(page->layout());
    // Only a page with no layout at all gets a new vertical box; a page with another kind of
    // layout keeps it, and the widget is just parented to it.
    if (layout == nullptr && page->layout() == nullptr) {
        layout = new QVBoxLayout(page);
    }
    if (layout == nullptr) {
        widget->setParent(page);
        return;
    }
    int index = layout->count();
    // Example: items label, button, stretch give a count of 3, so the widget goes in at index 2,
    // before the stretch.
    if (index > 0 && layout->itemAt(index - 1)->spacerItem() != nullptr) {
        --index;  // above the trailing stretch
    }
    layout->insertWidget(index, widget);
}

QSize MyNeededWindowSize(QWidget* window, const QSize& described) {
    auto* main = qobject_cast<QMainWindow*>(window);
    QWidget* content = main != nullptr ? main->centralWidget() : window;
    if (content == nullptr || content->layout() == nullptr) {
        return described;
    }
    QLayout* layout = content->layout();
    // Activating first makes the minimum sizes below include controls added since the last layout
    // pass.
    layout->activate();
    const int width = std::max(described.width(), layout->minimumSize().width());
    // A word-wrapped text is as tall as its lines at the width it gets.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->minimumSize().height();
    return QSize(width, std::max({described.height(), height, layout->minimumSize().height()}));
}
