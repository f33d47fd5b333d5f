// MyFinishedView: the last page, for a finished or a failed installation. Its
// two check boxes offer to make the new module the current screen saver
// (idChkSetSaver) and to open the read-me (idChkViewReadme). After a failed
// installation the boxes are hidden, and a hidden box counts as not ticked.
#pragma once

#include <QAbstractButton>
#include <QLabel>

#include "widgets/ZRColorView.h"

class MyFinishedView : public ZRColorView {
    Q_OBJECT

  public:
    explicit MyFinishedView(QWidget* parent = nullptr);

    // Whether the Resources folder holds "readme.rtf" (in any letter case,
    // the same file the finishing action opens as "Readme.rtf").
    bool IsExsitReadme();

    // Titles the boxes ("textSetSaver", "textShowReadme"); ticks and enables
    // the read-me box when there is a read-me, else unticks and disables it.
    // The set-saver box keeps the state the interface description gave it.
    Q_INVOKABLE void awakeFromNib();

    // False when the box is hidden, else whether it is ticked.
    bool IsCheckedSetSaver();
    bool IsCheckedViewReadme();

    // Hides the set-saver box, then the read-me box.
    void HideAllButtons();
    // Hides the set-saver box alone (after it was tried and failed).
    void HideSetSaver();

    // The not-finished page's texts under the title: the reason of the
    // failure (empty: none shown) and the log file, a link that opens it
    // (empty: none shown). The labels are made here, word-wrapped, in the
    // page's layout when it has one, else placed at the top of the page.
    void ShowFailure(const QString& reason, const QString& logPath);
    // The finished page's sentence on how to uninstall.
    void ShowUninstallHint(const QString& text);
    // The texts shown now (empty when hidden), for the window and tests.
    QString ReasonText() const;
    QString LogText() const;
    QString UninstallText() const;
    // The finished page's sentence on the screen-saver host of the session.
    void ShowHostText(const QString& text);
    QString HostText() const;
    // Opens the log file named on the page; answers whether it was started.
    bool OpenLog();

  public slots:
    // Actions of the two boxes; they do nothing.
    void onCheckedSetSaver(bool checked);
    void onCheckedShowReadme(bool checked);

  private:
    void ConnectOutlets();
    QLabel* MakeLabel(const char* name, const char* descriptionKey, const QRect& place);

    QLabel* m_lpReason = nullptr;
    QLabel* m_lpLog = nullptr;
    QLabel* m_lpUninstall = nullptr;
    QLabel* m_lpHost = nullptr;
    int m_nLabelsAdded = 0;  // labels put at the top of the page so far
    QString m_logPath;

    QAbstractButton* idChkSetSaver = nullptr;
    QAbstractButton* idChkViewReadme = nullptr;
};
