<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Driftwood's own texts, laid over the installer's: the page shown when
     no screen-saver host, which runs the module, is installed. -->
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>titleNoFlash</source>
        <translation>A Screen-Saver Host Is Required</translation>
    </message>
    <message>
        <source>textNoFlash</source>
        <translation>Driftwood runs inside a screen-saver host (XScreenSaver, mate-screensaver or xfce4-screensaver), and none is installed on this computer. Install XScreenSaver (on Debian and Ubuntu, the package “xscreensaver”), then run this installer again.</translation>
    </message>
    <message>
        <source>textNoFlashBanner</source>
        <translation>Click the picture below to open XScreenSaver’s home page.</translation>
    </message>
    <message>
        <source>textNoFlashLink</source>
        <translation>XScreenSaver’s home page</translation>
    </message>
    <message>
        <source>linkNoFlash</source>
        <translation>https://www.jwz.org/xscreensaver/</translation>
    </message>
</context>
</TS>
