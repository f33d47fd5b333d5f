<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>titleWelcome</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>titleAgreement</source>
        <translation>Licence Agreement</translation>
    </message>
    <message>
        <source>titleChooseUser</source>
        <translation>Who Will Use the Screen Saver?</translation>
    </message>
    <message>
        <source>titleProgress</source>
        <translation>Installing…</translation>
    </message>
    <message>
        <source>titleFinished</source>
        <translation>The Installation Is Complete</translation>
    </message>
    <message>
        <source>titleNoFinished</source>
        <translation>The Installation Failed</translation>
    </message>
    <message>
        <source>titleNoFlash</source>
        <translation>Something This Screen Saver Needs Is Missing</translation>
    </message>
    <message>
        <source>goNext</source>
        <translation>&amp;Continue</translation>
    </message>
    <message>
        <source>agree</source>
        <translation>&amp;Agree</translation>
    </message>
    <message>
        <source>notAgree</source>
        <translation>&amp;Disagree</translation>
    </message>
    <message>
        <source>abort</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>finished</source>
        <translation>&amp;Done</translation>
    </message>
    <message>
        <source>quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>textTitleView</source>
        <translation>This installer puts the screen saver on your computer.

Click Continue to begin.</translation>
    </message>
    <message>
        <source>textCurrUser</source>
        <translation>Install for &amp;me only</translation>
    </message>
    <message>
        <source>textAllUsers</source>
        <translation>Install for a&amp;ll users of this computer (needs an administrator password)</translation>
    </message>
    <message>
        <source>textSetSaver</source>
        <translation>Use it as my &amp;screen saver now</translation>
    </message>
    <message>
        <source>textShowReadme</source>
        <translation>Show the &amp;Read Me</translation>
    </message>
    <message>
        <source>textNoFlash</source>
        <translation>This screen saver needs software that is not installed on this computer. Install it, then run this installer again.</translation>
    </message>
    <message>
        <source>textNoFlashBanner</source>
        <translation>Click the picture below to find out how to get it.</translation>
    </message>
    <message>
        <source>textNoFlashLink</source>
        <translation>How to get what is missing</translation>
    </message>
    <message>
        <source>titleConfirmStop</source>
        <translation>Stop the Installation?</translation>
    </message>
    <message>
        <source>textConfirmStop</source>
        <translation>The installation is not finished. If you stop it now, the screen saver is not installed, and a copy installed before stays as it was.</translation>
    </message>
    <message>
        <source>stopInstall</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>continueInstall</source>
        <translation>&amp;Continue Installing</translation>
    </message>
    <message>
        <source>textAlreadyInstalled</source>
        <translation>%1 version %2 is already installed for this choice. It will be replaced.</translation>
    </message>
    <message>
        <source>textAlreadyInstalledNoVersion</source>
        <translation>%1 is already installed for this choice. It will be replaced.</translation>
    </message>
    <message>
        <source>statusUnpacking</source>
        <translation>Unpacking…</translation>
    </message>
    <message>
        <source>statusCopying</source>
        <translation>Copying %1…</translation>
    </message>
    <message>
        <source>statusDone</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>titleWindow</source>
        <translation>Screen Saver Installer</translation>
    </message>
    <message>
        <source>goNextDescription</source>
        <translation>Goes on to the next step of the installation.</translation>
    </message>
    <message>
        <source>agreeDescription</source>
        <translation>Accepts the licence agreement and goes on to the next step.</translation>
    </message>
    <message>
        <source>notAgreeDescription</source>
        <translation>Declines the licence agreement and quits without installing.</translation>
    </message>
    <message>
        <source>abortDescription</source>
        <translation>Quits without installing.</translation>
    </message>
    <message>
        <source>finishedDescription</source>
        <translation>Closes the installer.</translation>
    </message>
    <message>
        <source>quitDescription</source>
        <translation>Closes the installer.</translation>
    </message>
    <message>
        <source>stopInstallDescription</source>
        <translation>Stops the installation; the screen saver is not installed.</translation>
    </message>
    <message>
        <source>continueInstallDescription</source>
        <translation>Lets the installation go on.</translation>
    </message>
    <message>
        <source>a11yPageTitleDescription</source>
        <translation>The title of this step of the installation.</translation>
    </message>
    <message>
        <source>a11yWelcomeTextDescription</source>
        <translation>What this installer does.</translation>
    </message>
    <message>
        <source>a11yLicence</source>
        <translation>Licence</translation>
    </message>
    <message>
        <source>a11yLicenceDescription</source>
        <translation>The licence agreement. Space and Page Down scroll it; agree with the Agree button.</translation>
    </message>
    <message>
        <source>a11yCurrUserDescription</source>
        <translation>Installs the screen saver in your own folder; only you can use it.</translation>
    </message>
    <message>
        <source>a11yAllUsersDescription</source>
        <translation>Installs the screen saver for every user of this computer; an administrator password is asked for.</translation>
    </message>
    <message>
        <source>a11yProgress</source>
        <translation>Installation progress</translation>
    </message>
    <message>
        <source>a11yProgressDescription</source>
        <translation>How much of the installation is done.</translation>
    </message>
    <message>
        <source>a11ySetSaverDescription</source>
        <translation>Makes the new screen saver the one your computer uses.</translation>
    </message>
    <message>
        <source>a11yShowReadmeDescription</source>
        <translation>Opens the Read Me when the installer closes.</translation>
    </message>
    <message>
        <source>a11yNoFlashTextDescription</source>
        <translation>Why the screen saver cannot be installed.</translation>
    </message>
    <message>
        <source>a11yBannerDescription</source>
        <translation>Opens a web page in your browser that tells how to get the missing software.</translation>
    </message>
    <message>
        <source>reasonDamagedFile</source>
        <translation>The installer's own file %1 is missing or damaged. Download the installer again.</translation>
    </message>
    <message>
        <source>reasonDestination</source>
        <translation>The folder %1 cannot be made or written to: %2.</translation>
    </message>
    <message>
        <source>reasonRightRefused</source>
        <translation>The administrator right was refused.</translation>
    </message>
    <message>
        <source>reasonRightCancelled</source>
        <translation>The administrator password prompt was cancelled.</translation>
    </message>
    <message>
        <source>reasonRightUnavailable</source>
        <translation>The administrator right could not be asked for (%1).</translation>
    </message>
    <message>
        <source>reasonRightHint</source>
        <translation>Installing for the current user needs no administrator right.</translation>
    </message>
    <message>
        <source>reasonCopyFailed</source>
        <translation>The module could not be copied: %1</translation>
    </message>
    <message>
        <source>reasonNoSpace</source>
        <translation>There is not enough free space in %1. Free some space, then run this installer again.</translation>
    </message>
    <message>
        <source>reasonOther</source>
        <translation>The installation failed: %1.</translation>
    </message>
    <message>
        <source>textRunLog</source>
        <translation>The details are in the log file %1.</translation>
    </message>
    <message>
        <source>textHowToUninstall</source>
        <translation>To uninstall it, run this installer with --uninstall (add --for all when it was installed for all users).</translation>
    </message>
    <message>
        <source>textHostName</source>
        <translation>It runs in %1, the screen saver of this desktop.</translation>
    </message>
    <message>
        <source>textNoHost</source>
        <translation>This desktop has no screen saver that runs modules. With the box ticked, the screen saver is added to the applications menu instead, where it starts full screen and ends on a key press or mouse movement.</translation>
    </message>
    <message>
        <source>textHostNeedsAllUsers</source>
        <translation>%1, the screen saver of this desktop, runs only screen savers installed for all users: install it for all users, or use XScreenSaver where it is installed.</translation>
    </message>
    <message>
        <source>textUseNowFailed</source>
        <translation>It was not made your screen saver: %1</translation>
    </message>
    <message>
        <source>a11yHostDescription</source>
        <translation>Which screen saver of this desktop runs the module.</translation>
    </message>
    <message>
        <source>a11yFailureReasonDescription</source>
        <translation>Why the installation did not finish.</translation>
    </message>
    <message>
        <source>a11yRunLogDescription</source>
        <translation>Opens the log file of this run.</translation>
    </message>
    <message>
        <source>a11yUninstallDescription</source>
        <translation>How to remove the installed screen saver.</translation>
    </message>
    <message>
        <source>textSignedTrusted</source>
        <translation>Made by %1
Key fingerprint: %2
Verified: this is a key you trust.</translation>
    </message>
    <message>
        <source>textSignedUntrusted</source>
        <translation>Made by %1
Key fingerprint: %2
Not verified: this is not a key you trust. Check the fingerprint with the maker.</translation>
    </message>
    <message>
        <source>textUnsigned</source>
        <translation>This installer is not signed: who made it cannot be checked.</translation>
    </message>
    <message>
        <source>a11ySignerDescription</source>
        <translation>Who made this installer, and whether its signature is verified</translation>
    </message>
</context>
</TS>
