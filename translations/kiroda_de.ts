<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AsfWriter</name>
    <message>
        <source>The folder of the recording was deleted or moved while it was recorded. The recording has been saved again as %1.</source>
        <translation>Der Ordner der Aufnahme wurde während der Aufnahme gelöscht oder verschoben. Die Aufnahme wurde erneut als %1 gespeichert.</translation>
    </message>
</context>
<context>
    <name>AudioRecorder</name>
    <message>
        <source>Microphone device is not detected.!</source>
        <translation>Es wurde kein Mikrofon erkannt.</translation>
    </message>
    <message>
        <source>the microphone</source>
        <translation>das Mikrofon</translation>
    </message>
</context>
<context>
    <name>CPicture</name>
    <message>
        <source>CPicture Error</source>
        <translation>CPicture-Fehler</translation>
    </message>
    <message>
        <source>Can not allocate enough memory	</source>
        <translation>Es kann nicht genug Speicher belegt werden.	</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Records talks and conferences as sound or video, and takes photos.</source>
        <translation>Nimmt Vorträge und Konferenzen als Ton oder Video auf und macht Fotos.</translation>
    </message>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos; for more information.
</source>
        <translation>%1: %2
»%1 --help« zeigt weitere Informationen.
</translation>
    </message>
    <message>
        <source>%1: Unexpected argument &apos;%2&apos;.
Try &apos;%1 --help&apos; for more information.
</source>
        <translation>%1: Unerwartetes Argument »%2«.
»%1 --help« zeigt weitere Informationen.
</translation>
    </message>
</context>
<context>
    <name>GraphUtils</name>
    <message>
        <source>Webcam device is not detected.!</source>
        <translation>Es wurde keine Webcam erkannt.</translation>
    </message>
    <message>
        <source>Microphone device is not detected.!</source>
        <translation>Es wurde kein Mikrofon erkannt.</translation>
    </message>
</context>
<context>
    <name>MicrophoneControls</name>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Volume (%1)</source>
        <translation>Lautstärke (%1)</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source> (unplugged)</source>
        <translation> (nicht eingesteckt)</translation>
    </message>
</context>
<context>
    <name>PhotoPreview</name>
    <message>
        <source>The photo could not be saved: the disk is full or the folder can not be written.</source>
        <translation>Das Foto konnte nicht gespeichert werden: Der Datenträger ist voll oder der Ordner kann nicht beschrieben werden.</translation>
    </message>
    <message>
        <source>The photo could not be saved as JPEG; it is kept as %1.</source>
        <translation>Das Foto konnte nicht als JPEG gespeichert werden; es bleibt als %1 erhalten.</translation>
    </message>
</context>
<context>
    <name>PopupMenus</name>
    <message>
        <source>Webcam Property</source>
        <translation>Webcam-Eigenschaften</translation>
    </message>
    <message>
        <source>Microphone Property</source>
        <translation>Mikrofon-Eigenschaften</translation>
    </message>
    <message>
        <source>Attach File(s) to Mail</source>
        <translation>Datei(en) an E-Mail anhängen</translation>
    </message>
    <message>
        <source>Upload File(s) to Flickr</source>
        <translation>Datei(en) zu Flickr hochladen</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>löschen</translation>
    </message>
</context>
<context>
    <name>RecordingEnd</name>
    <message>
        <source>The recording was stopped: the disk is full or the file can not be written. What was recorded so far has been kept.</source>
        <translation>Die Aufnahme wurde beendet: Der Datenträger ist voll oder die Datei kann nicht geschrieben werden. Was bis dahin aufgenommen wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>The recording was stopped: %1 stopped working. What was recorded so far has been kept.</source>
        <translation>Die Aufnahme wurde beendet: %1 funktioniert nicht mehr. Was bis dahin aufgenommen wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>The recording could not be saved: the disk is full or the file can not be written.</source>
        <translation>Die Aufnahme konnte nicht gespeichert werden: Der Datenträger ist voll oder die Datei kann nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>RecordingStore</name>
    <message>
        <source>The Documents folder cannot be found or written, so nothing can be recorded in this run.</source>
        <translation>Der Ordner „Dokumente“ kann nicht gefunden oder beschrieben werden; in dieser Sitzung kann nichts aufgenommen werden.</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>The folder %1 cannot be made (%2).</source>
        <translation>Der Ordner %1 kann nicht angelegt werden (%2).</translation>
    </message>
    <message>
        <source>The folder %1 is not one of your own.</source>
        <translation>Der Ordner %1 gehört nicht Ihnen.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be closed to other users.</source>
        <translation>Der Ordner %1 kann nicht vor anderen Benutzern verschlossen werden.</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be opened (%2).</source>
        <translation>Die Sperrdatei %1 kann nicht geöffnet werden (%2).</translation>
    </message>
    <message>
        <source>The lock file %1 is not one of your own.</source>
        <translation>Die Sperrdatei %1 gehört nicht Ihnen.</translation>
    </message>
    <message>
        <source>The lock file %1 cannot be locked (%2).</source>
        <translation>Die Sperrdatei %1 kann nicht gesperrt werden (%2).</translation>
    </message>
</context>
<context>
    <name>UploadHandOff</name>
    <message>
        <source>No items were selected!!</source>
        <translation>Es wurden keine Einträge ausgewählt!!</translation>
    </message>
    <message>
        <source>Filckr Uploader already exist!</source>
        <translation>Der Flickr-Uploader läuft bereits!</translation>
    </message>
    <message>
        <source>The uploader cannot read the names of the selected photos.</source>
        <translation>Der Uploader kann die Namen der ausgewählten Fotos nicht lesen.</translation>
    </message>
    <message>
        <source>The photo list %1 could not be written.</source>
        <translation>Die Fotoliste %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Launch FilckrUploader fail</source>
        <translation>Der Flickr-Uploader konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>VideoRecorder</name>
    <message>
        <source>Record fail</source>
        <translation>Aufnahme fehlgeschlagen</translation>
    </message>
    <message>
        <source>Microphone device is not detected.!</source>
        <translation>Es wurde kein Mikrofon erkannt.</translation>
    </message>
    <message>
        <source>the webcam or the microphone</source>
        <translation>die Webcam oder das Mikrofon</translation>
    </message>
</context>
<context>
    <name>kiroda::CAboutDlg</name>
    <message>
        <source>About Kiroda</source>
        <translation>Über Kiroda</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Kiroda Version 1.0</source>
        <translation>Kiroda Version 1.0</translation>
    </message>
    <message>
        <source>Copyright (C) 2026 Borvane</source>
        <translation>Copyright (C) 2026 Borvane</translation>
    </message>
</context>
<context>
    <name>kiroda::CKirodaApp</name>
    <message>
        <source>Kiroda cannot start: %1</source>
        <translation>Kiroda kann nicht starten: %1</translation>
    </message>
</context>
<context>
    <name>kiroda::DevicePropertySheet</name>
    <message>
        <source>Defaults</source>
        <translation>Standardwerte</translation>
    </message>
    <message>
        <source>%1: the device did not take the new setting.</source>
        <translation>%1: Das Gerät hat die neue Einstellung nicht übernommen.</translation>
    </message>
    <message>
        <source>The device is no longer there.</source>
        <translation>Das Gerät ist nicht mehr vorhanden.</translation>
    </message>
</context>
<context>
    <name>kiroda::HelpWindow</name>
    <message>
        <source>Kiroda Help</source>
        <translation>Kiroda-Hilfe</translation>
    </message>
</context>
<context>
    <name>kiroda::MailAttachment</name>
    <message>
        <source>No items were selected!!</source>
        <translation>Es wurden keine Einträge ausgewählt!!</translation>
    </message>
    <message>
        <source>cant load dll</source>
        <translation>Das E-Mail-Programm kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Get dll address fail</source>
        <translation>Es wurde kein E-Mail-Programm gefunden.</translation>
    </message>
    <message>
        <source>attach fail</source>
        <translation>Anhängen fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>kiroda::MainDlg</name>
    <message>
        <source>Solo</source>
        <translation>Solo</translation>
    </message>
    <message>
        <source>Conference</source>
        <translation>Konferenz</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Video Tracing</source>
        <translation>Tracking</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Backward</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>Lauter</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>Leiser</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Recordings</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Can not load libfacedetect.so and tracing function will be disabled </source>
        <translation>libfacedetect.so kann nicht geladen werden, die Gesichtsverfolgung ist abgeschaltet. </translation>
    </message>
    <message>
        <source>Error loading bitmap</source>
        <translation>Fehler beim Laden der Bitmap</translation>
    </message>
    <message>
        <source>The photo could not be taken: the folder %1 can not be written.</source>
        <translation>Das Foto konnte nicht aufgenommen werden: Der Ordner %1 kann nicht beschrieben werden.</translation>
    </message>
    <message>
        <source>The recording could not be started: the folder %1 can not be written.</source>
        <translation>Die Aufnahme konnte nicht gestartet werden: Der Ordner %1 kann nicht beschrieben werden.</translation>
    </message>
    <message>
        <source>Record fail</source>
        <translation>Aufnahme fehlgeschlagen</translation>
    </message>
    <message>
        <source>The recording could not be started. Nothing was recorded.</source>
        <translation>Die Aufnahme konnte nicht gestartet werden. Es wurde nichts aufgenommen.</translation>
    </message>
    <message>
        <source>Tracing Video Player Fail!!</source>
        <translation>Wiedergabe des Tracking-Videos fehlgeschlagen!!</translation>
    </message>
    <message>
        <source>Video Player Fail!!</source>
        <translation>Wiedergabe des Videos fehlgeschlagen!!</translation>
    </message>
    <message>
        <source>Audio Player Fail!!</source>
        <translation>Wiedergabe des Tons fehlgeschlagen!!</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Live picture</source>
        <translation>Livebild</translation>
    </message>
    <message>
        <source>First face</source>
        <translation>Erstes Gesicht</translation>
    </message>
    <message>
        <source>Second face</source>
        <translation>Zweites Gesicht</translation>
    </message>
</context>
<context>
    <name>kiroda::RecordingList</name>
    <message>
        <source>Load thumbnail fail</source>
        <translation>Das Vorschaubild konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>No item is selected!!</source>
        <translation>Es ist kein Eintrag ausgewählt!!</translation>
    </message>
    <message>
        <source>The recording %1 cannot be moved to the trash. Delete it for good?</source>
        <translation>Die Aufnahme %1 kann nicht in den Papierkorb verschoben werden. Endgültig löschen?</translation>
    </message>
    <message>
        <source>The recording %1 could not be deleted.</source>
        <translation>Die Aufnahme %1 konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>No items were selected!!</source>
        <translation>Es wurden keine Einträge ausgewählt!!</translation>
    </message>
</context>
</TS>
