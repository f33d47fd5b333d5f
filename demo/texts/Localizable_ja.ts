<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Driftwood's own texts, laid over the installer's: the page shown when
     no screen-saver host, which runs the module, is installed. -->
<TS version="2.1" language="ja">
<context>
    <name>Localizable</name>
    <message>
        <source>titleNoFlash</source>
        <translation>スクリーンセーバーホストが必要です</translation>
    </message>
    <message>
        <source>textNoFlash</source>
        <translation>Driftwood はスクリーンセーバーホスト（XScreenSaver、mate-screensaver、xfce4-screensaver）の中で動きますが、このコンピュータにはどれもインストールされていません。XScreenSaver をインストールしてから（Debian と Ubuntu ではパッケージ「xscreensaver」）、もう一度このインストーラを実行してください。</translation>
    </message>
    <message>
        <source>textNoFlashBanner</source>
        <translation>下の画像をクリックすると XScreenSaver のホームページが開きます。</translation>
    </message>
    <message>
        <source>textNoFlashLink</source>
        <translation>XScreenSaver のホームページ</translation>
    </message>
    <message>
        <source>linkNoFlash</source>
        <translation>https://www.jwz.org/xscreensaver/</translation>
    </message>
</context>
</TS>
