<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>CoreWords</name>
    <message>
        <source>Not connected.</source>
        <translation>Nicht verbunden.</translation>
    </message>
    <message>
        <source>Connect the Fusion Splicer first!</source>
        <translation>Bitte zuerst das Spleißgerät anschließen!</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Error: Export file not found, Please Check it on Machine.</source>
        <translation>Fehler: Exportdatei nicht gefunden. Bitte am Gerät prüfen.</translation>
    </message>
    <message>
        <source>Error: Image not found, Please Check it on Machine.</source>
        <translation>Fehler: Bild nicht gefunden. Bitte am Gerät prüfen.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Alloc memory failed.</source>
        <translation>Speicher konnte nicht reserviert werden.</translation>
    </message>
    <message>
        <source>Send command failed.</source>
        <translation>Befehl konnte nicht gesendet werden.</translation>
    </message>
    <message>
        <source>Receive data failed.</source>
        <translation>Daten konnten nicht empfangen werden.</translation>
    </message>
    <message>
        <source>Create file failed.</source>
        <translation>Datei konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Image ID out of limit.</source>
        <translation>Bild-ID außerhalb des zulässigen Bereichs.</translation>
    </message>
    <message>
        <source>Excel(*.csv)</source>
        <translation>Excel-Datei (*.csv)</translation>
    </message>
    <message>
        <source>Bitmap(*.bmp)</source>
        <translation>Bitmap-Bild (*.bmp)</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Abgeschlossen.</translation>
    </message>
    <message>
        <source>Error: Invalid file.</source>
        <translation>Fehler: Ungültige Datei.</translation>
    </message>
    <message>
        <source>Error: Communication timeout.</source>
        <translation>Fehler: Zeitüberschreitung der Verbindung.</translation>
    </message>
    <message>
        <source>Error: Access Denied.</source>
        <translation>Fehler: Zugriff verweigert.</translation>
    </message>
    <message>
        <source>Error: Device is not connected.</source>
        <translation>Fehler: Gerät ist nicht verbunden.</translation>
    </message>
    <message>
        <source>Error: Upload stopped before it was complete.</source>
        <translation>Fehler: Die Übertragung wurde vor ihrem Ende abgebrochen.</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>ein FIFO (benannte Pipe)</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>ein zeichenorientiertes Gerät</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>ein blockorientiertes Gerät</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>a member&apos;s name holds a control character.</source>
        <translation>der Name eines Eintrags enthält ein Steuerzeichen.</translation>
    </message>
    <message>
        <source>the package&apos;s directory cannot be read.</source>
        <translation>das Inhaltsverzeichnis des Pakets ist nicht lesbar.</translation>
    </message>
    <message>
        <source>there is no temporary folder to put it in.</source>
        <translation>es gibt keinen temporären Ordner dafür.</translation>
    </message>
    <message>
        <source>Connected.    SN: %1  |  Model: 0x%2  |  Version: %3</source>
        <translation>Verbunden.    SN: %1  |  Modell: 0x%2  |  Version: %3</translation>
    </message>
    <message>
        <source>Receiving... %1%</source>
        <translation>Empfange... %1%</translation>
    </message>
    <message>
        <source>Data too large: the splicer announced %1 bytes, at most %2 can be received.</source>
        <translation>Daten zu groß: Das Spleißgerät kündigte %1 Bytes an, höchstens %2 können empfangen werden.</translation>
    </message>
    <message>
        <source>Image data invalid: %1 x %2 pixels do not fit the %3 bytes received.</source>
        <translation>Bilddaten ungültig: %1 x %2 Pixel passen nicht zu den %3 empfangenen Bytes.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 byte, too few to hold the image&apos;s width and height.</source>
        <translation>Bilddaten ungültig: Das Spleißgerät sendete %1 Byte, zu wenig für Breite und Höhe des Bildes.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 bytes, too few to hold the image&apos;s width and height.</source>
        <translation>Bilddaten ungültig: Das Spleißgerät sendete %1 Bytes, zu wenig für Breite und Höhe des Bildes.</translation>
    </message>
    <message>
        <source>Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent.</source>
        <translation>Fehler: %1 ist zu groß für das Spleißgerät (höchstens %2 Bytes). Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Error: %1 could not be read to its end.</source>
        <translation>Fehler: %1 konnte nicht bis zum Ende gelesen werden.</translation>
    </message>
    <message>
        <source>Error: %1 is %2, not a file. Nothing was sent.</source>
        <translation>Fehler: %1 ist %2, keine Datei. Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Error: Cannot use the folder %1: %2</source>
        <translation>Fehler: Der Ordner %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>%1 appears twice in the package.</source>
        <translation>%1 kommt im Paket zweimal vor.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 ist ein symbolischer Link.</translation>
    </message>
    <message>
        <source>%1 is a device, pipe or socket.</source>
        <translation>%1 ist ein Gerät, eine Pipe oder ein Socket.</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 ist ein Ordner.</translation>
    </message>
    <message>
        <source>%1 is not at the package&apos;s top level.</source>
        <translation>%1 liegt nicht auf der obersten Ebene des Pakets.</translation>
    </message>
    <message>
        <source>%1 is damaged: its size or crc-32 does not match.</source>
        <translation>%1 ist beschädigt: Größe oder CRC-32 stimmen nicht.</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>%1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 in it is not a file; remove it.</source>
        <translation>%1 darin ist keine Datei; bitte entfernen.</translation>
    </message>
    <message>
        <source>its path is too long for the member %1.</source>
        <translation>sein Pfad ist für den Eintrag %1 zu lang.</translation>
    </message>
    <message>
        <source>%1 bears the name of the staging folder&apos;s lock file.</source>
        <translation>%1 trägt den Namen der Sperrdatei des Arbeitsordners.</translation>
    </message>
    <message>
        <source>another package run%1 is using it; waited %2 seconds.</source>
        <translation>ein anderer Paketlauf%1 verwendet ihn; %2 Sekunden gewartet.</translation>
    </message>
    <message>
        <source>its lock file %1 cannot be used: %2</source>
        <translation>seine Sperrdatei %1 ist nicht verwendbar: %2</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabFirmware</name>
    <message>
        <source>Chooses firmware image files, or one firmware package, to send to the splicer. Files can also be dragged here.</source>
        <translation>Wählt Firmware-Abbilddateien oder ein Firmware-Paket, die an das Spleißgerät gesendet werden. Dateien können auch hierher gezogen werden.</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>Ablagebereich</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Übertragungsfortschritt</translation>
    </message>
    <message>
        <source>No upload has run yet.</source>
        <translation>Es lief noch keine Übertragung.</translation>
    </message>
    <message>
        <source>Package: %1% sent</source>
        <translation>Paket: %1% gesendet</translation>
    </message>
    <message>
        <source>%1: %2% sent</source>
        <translation>%1: %2% gesendet</translation>
    </message>
    <message>
        <source>Or drag file(s) here.</source>
        <translation>Oder Datei(en) hierher ziehen.</translation>
    </message>
    <message>
        <source>Select File(s) ...</source>
        <translation>Datei(en) wählen ...</translation>
    </message>
    <message>
        <source>A firmware upload is in progress. Please wait until it has ended before closing.</source>
        <translation>Eine Firmware-Übertragung läuft. Bitte warten Sie bis zu ihrem Ende, bevor Sie das Fenster schließen.</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabHistory</name>
    <message>
        <source>Receive</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>Image ID:</source>
        <translation>Bild-ID:</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Abrufen</translation>
    </message>
    <message>
        <source>Image Get</source>
        <translation>Bild abrufen</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Setzen</translation>
    </message>
    <message>
        <source>Downloads the splicer&apos;s splice history and saves it as a CSV file.</source>
        <translation>Lädt den Spleißverlauf des Spleißgeräts herunter und speichert ihn als CSV-Datei.</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Download-Fortschritt</translation>
    </message>
    <message>
        <source>No download has run yet.</source>
        <translation>Es lief noch kein Download.</translation>
    </message>
    <message>
        <source>Image ID</source>
        <translation>Bild-ID</translation>
    </message>
    <message>
        <source>The number of the splice image to fetch, 1 to 500; Enter fetches it.</source>
        <translation>Die Nummer des abzurufenden Spleißbildes, 1 bis 500; die Eingabetaste ruft es ab.</translation>
    </message>
    <message>
        <source>Fetches the splice image of this number and saves it as a BMP file.</source>
        <translation>Ruft das Spleißbild mit dieser Nummer ab und speichert es als BMP-Datei.</translation>
    </message>
    <message>
        <source>Model code</source>
        <translation>Modellcode</translation>
    </message>
    <message>
        <source>The splicer&apos;s hardware model, written by &quot;Set&quot;.</source>
        <translation>Das Hardwaremodell des Spleißgeräts, geschrieben mit „Setzen“.</translation>
    </message>
    <message>
        <source>Writes the chosen model code to the splicer.</source>
        <translation>Schreibt den gewählten Modellcode in das Spleißgerät.</translation>
    </message>
</context>
<context>
    <name>tessaly::CFileDialogChooser</name>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CStatusBar</name>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTabControl</name>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTessalyDlg</name>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
</context>
</TS>
