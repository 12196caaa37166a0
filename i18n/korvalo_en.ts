<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="nl_NL">
<context>
    <name>About</name>
    <message>
        <source>Korvalo %1

Een tijdrit: stuur de robot met de joystick over de baan. Seconden plus strafpunten geven de score; lager is beter.

%2
Elke uitgereden rit bewaart de hele lijst. Kopieer dat bestand om hem te bewaren; start het spel met --scores BESTAND voor een andere lijst.</source>
        <translation>Korvalo %1

A time-trial game: drive the robot brick along the track with the joystick. Seconds plus penalty points make the score; lower is better.

%2
Every finished run saves the whole list. To keep it, copy that file; to use another list, start the game with --scores FILE.</translation>
    </message>
</context>
<context>
    <name>BrickCheck</name>
    <message>
        <source>Onbekend bricktype %1: alleen de typen 5, 6 en 7 worden ondersteund</source>
        <translation>Unknown brick kind %1: only kinds 5, 6 and 7 are supported</translation>
    </message>
</context>
<context>
    <name>BrickSearch</name>
    <message>
        <source>Zoekt de brick...</source>
        <translation>Looking for the brick...</translation>
    </message>
    <message>
        <source>Brick gevonden op %1; de virtuele brick rijdt niet meer</source>
        <translation>Brick found on %1; the virtual brick no longer drives</translation>
    </message>
    <message>
        <source>antwoordt niet</source>
        <translation>does not answer</translation>
    </message>
    <message>
        <source>spreekt een andere protocolversie</source>
        <translation>speaks another protocol version</translation>
    </message>
    <message>
        <source>geeft geen leesbaar antwoord</source>
        <translation>gives no readable answer</translation>
    </message>
    <message>
        <source>is bezet</source>
        <translation>is in use</translation>
    </message>
    <message>
        <source>is geweigerd</source>
        <translation>was refused</translation>
    </message>
    <message>
        <source>gaat niet open</source>
        <translation>does not open</translation>
    </message>
    <message>
        <source>Virtuele brick, geen robot: %1</source>
        <translation>Virtual brick, no robot: %1</translation>
    </message>
</context>
<context>
    <name>DevicesLine</name>
    <message>
        <source>virtuele brick</source>
        <translation>virtual brick</translation>
    </message>
    <message>
        <source>brick wordt gezocht</source>
        <translation>looking for the brick</translation>
    </message>
    <message>
        <source>brick op %1, type %2</source>
        <translation>brick on %1, kind %2</translation>
    </message>
    <message>
        <source>brick op %1</source>
        <translation>brick on %1</translation>
    </message>
    <message>
        <source>: geen verbinding</source>
        <translation>: no connection</translation>
    </message>
    <message>
        <source>toetsenbord</source>
        <translation>keyboard</translation>
    </message>
    <message>
        <source>%1 en toetsenbord</source>
        <translation>%1 and keyboard</translation>
    </message>
    <message>
        <source>geen geluid</source>
        <translation>no sound</translation>
    </message>
    <message>
        <source>geluid uit (M)</source>
        <translation>sound off (M)</translation>
    </message>
    <message>
        <source>geluid aan (M)</source>
        <translation>sound on (M)</translation>
    </message>
</context>
<context>
    <name>EventStore</name>
    <message>
        <source>1 run wacht</source>
        <translation>1 run waiting</translation>
    </message>
    <message>
        <source>%1 runs wachten</source>
        <translation>%1 runs waiting</translation>
    </message>
    <message>
        <source>uit</source>
        <translation>off</translation>
    </message>
    <message>
        <source>verbinden, %1</source>
        <translation>connecting, %1</translation>
    </message>
    <message>
        <source>verbinden</source>
        <translation>connecting</translation>
    </message>
    <message>
        <source>verbonden</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>geen verbinding, %1</source>
        <translation>no connection, %1</translation>
    </message>
    <message>
        <source>geen verbinding</source>
        <translation>no connection</translation>
    </message>
    <message>
        <source>%1e van %2, alle stands</source>
        <translation>place %1 of %2, all stands</translation>
    </message>
    <message>
        <source>De laatste regel van de outbox was afgebroken (%1 bytes); hij staat apart in %2.</source>
        <translation>The outbox&apos;s last line was cut off (%1 bytes); it is kept aside in %2.</translation>
    </message>
    <message>
        <source>Regel %1 van de outbox is onleesbaar; hij staat apart in %2.</source>
        <translation>Line %1 of the outbox cannot be read; it is kept aside in %2.</translation>
    </message>
    <message>
        <source>%1 runs van stand &quot;%2&quot; in event &quot;%3&quot; wachten nog in een outbox; een start met --stand &quot;%2&quot; --event-name &quot;%3&quot; stuurt ze.</source>
        <translation>%1 runs of stand &quot;%2&quot; in event &quot;%3&quot; still wait in an outbox; a start with --stand &quot;%2&quot; --event-name &quot;%3&quot; sends them.</translation>
    </message>
    <message>
        <source>1 run van stand &quot;%1&quot; in event &quot;%2&quot; wacht nog in een outbox; een start met --stand &quot;%1&quot; --event-name &quot;%2&quot; stuurt hem.</source>
        <translation>1 run of stand &quot;%1&quot; in event &quot;%2&quot; still waits in an outbox; a start with --stand &quot;%1&quot; --event-name &quot;%2&quot; sends it.</translation>
    </message>
</context>
<context>
    <name>HelpViewer</name>
    <message>
        <source>Het helpbestand %1 kan niet worden getoond: deze computer heeft geen programma voor helpbestanden van die soort.

De eigen help van het spel wordt getoond.</source>
        <translation>The help file %1 cannot be shown: this computer has no program for help files of its kind.

The game&apos;s own help is shown instead.</translation>
    </message>
</context>
<context>
    <name>Ranking</name>
    <message>
        <source>%1e van %2</source>
        <translation>place %1 of %2</translation>
    </message>
    <message>
        <source>Nieuwe topscore!</source>
        <translation>New top score!</translation>
    </message>
</context>
<context>
    <name>ReadingPainter</name>
    <message>
        <source>Lichtmeting</source>
        <translation>Light reading</translation>
    </message>
    <message>
        <source>Joystick</source>
        <translation>Joystick</translation>
    </message>
    <message>
        <source>drempel %1</source>
        <translation>threshold %1</translation>
    </message>
    <message>
        <source>geen joystick</source>
        <translation>no joystick</translation>
    </message>
    <message>
        <source>toetsenbord</source>
        <translation>keyboard</translation>
    </message>
</context>
<context>
    <name>ScoreBackups</name>
    <message>
        <source>Er kan geen reservekopie van de topscores worden bewaard: er is geen gegevensmap.</source>
        <translation>No backup of the top scores can be kept: there is no data folder.</translation>
    </message>
    <message>
        <source>De map voor reservekopieën %1 kan niet worden gemaakt.</source>
        <translation>The backup folder %1 cannot be made.</translation>
    </message>
    <message>
        <source>De reservekopie</source>
        <translation>backup</translation>
    </message>
</context>
<context>
    <name>ScoreFile</name>
    <message>
        <source>Het topscorebestand %1 kon niet worden geschreven: %2</source>
        <translation>The top-score file %1 could not be written: %2</translation>
    </message>
    <message>
        <source>In de map %1 kan niet naar het topscorebestand worden gezocht</source>
        <translation>The folder %1 cannot be searched for the top-score file</translation>
    </message>
    <message>
        <source>de map ervan kan niet worden gemaakt</source>
        <translation>its folder cannot be made</translation>
    </message>
    <message>
        <source>een map</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>een named pipe (FIFO)</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>een tekenapparaat</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>een blokapparaat</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>een socket</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>geen gewoon bestand</source>
        <translation>not a plain file</translation>
    </message>
    <message>
        <source>een link naar niets</source>
        <translation>a link to nothing</translation>
    </message>
    <message>
        <source>Het topscorebestand %1 is %2, geen gewoon bestand. Het spel houdt zijn lijst alleen in een gewoon bestand bij: zet dit opzij, of noem een ander bestand met --scores.</source>
        <translation>The top-score file %1 is %2, not a plain file. The game keeps its list only in a plain file: move this aside, or name another file with --scores.</translation>
    </message>
    <message>
        <source>Het topscorebestand %1 is %2, meer dan de %3 die een lijst mag hebben (zo&apos;n 500.000 regels), dus het is geen lijst van het spel. Zet het opzij (bewaar het) en start opnieuw, of noem een ander bestand met --scores.</source>
        <translation>The top-score file %1 is %2, more than the %3 a list may have (about 500,000 entries), so it is no list the game made. Move it aside (keep it) and start again, or name another file with --scores.</translation>
    </message>
    <message>
        <source>Het topscorebestand %1 is niet te bereiken: het pad is te lang voor het systeem (%2: het pad heeft %3 bytes en de langste naam %4; het systeem neemt %5 en %6). Noem een korter pad met --scores.</source>
        <translation>The top-score file %1 cannot be reached: its path is too long for the system (%2: the path has %3 bytes and its longest name %4; the system takes %5 and %6). Name a shorter path with --scores.</translation>
    </message>
    <message>
        <source>Het topscorebestand %1 is niet te bereiken: %2. Een map op het pad mag door dit account niet worden doorzocht, of is geen map.</source>
        <translation>The top-score file %1 cannot be reached: %2. A folder on its path may not be searched by this account, or is not a folder.</translation>
    </message>
    <message>
        <source>Het topscorebestand %1 kan niet worden gelezen: %2</source>
        <translation>The top-score file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>de map %1 bestaat niet</source>
        <translation>its folder %1 does not exist</translation>
    </message>
    <message>
        <source>in %1 kan geen nieuw bestand worden gemaakt (%2)</source>
        <translation>no new file can be made in %1 (%2)</translation>
    </message>
</context>
<context>
    <name>ScoreKeeper</name>
    <message>
        <source>De topscorelijst is niet te schrijven: elke rit gaat naar het reddingsbestand.

De topscorelijst %1 is niet te schrijven: %2.</source>
        <translation>The top-score list cannot be written: every run goes to the rescue file.

The top-score list %1 cannot be written: %2.</translation>
    </message>
    <message>
        <source>er is geen gegevensmap</source>
        <translation>there is no data folder</translation>
    </message>
    <message>
        <source> Het spel gaat door: elke uitgereden rit wordt meteen bewaard in het reddingsbestand %1 en staat in de lijst tot het spel stopt. Is de lijst weer te schrijven, sluit dan het spel en zet de ritten terug met
%2</source>
        <translation> The game plays on: each finished run is kept at once in the rescue file %1, and shows in the list until the game ends. Once the list can be written, close the game and bring the runs back with
%2</translation>
    </message>
    <message>
        <source> Ook het reddingsbestand %1 is niet te schrijven (%2): de scores van dit spel gaan verloren. Maak de lijst schrijfbaar voor de eerste rit, of schrijf elke score op.</source>
        <translation> Nor can the rescue file %1 be written (%2): the scores of this game will be lost. Make the list writable before the first run, or write every score down.</translation>
    </message>
    <message>
        <source>(geen)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>1 rit van een eerder spel staat</source>
        <translation>1 run of an earlier game is</translation>
    </message>
    <message>
        <source>%1 ritten van een eerder spel staan</source>
        <translation>%1 runs of an earlier game are</translation>
    </message>
    <message>
        <source>%1 in het reddingsbestand %2, niet in de lijst %3. Zet ze terug in de lijst, met het spel gesloten, met
%4</source>
        <translation>%1 in the rescue file %2, not in the list %3. Bring them back into the list, with the game closed, with
%4</translation>
    </message>
    <message>
        <source>De lijst heeft de geredde ritten weer, maar het reddingsbestand is niet leeg te maken: %1 Haal de ritten er met de hand uit, anders komen ze twee keer terug.</source>
        <translation>The list holds the rescued runs again, but the rescue file cannot be cleared: %1 Remove the runs from it by hand, or they are brought back twice.</translation>
    </message>
    <message>
        <source>Er kan geen doorlopende reservekopie van de topscores worden gemaakt: %1 De lijst zelf is bewaard.</source>
        <translation>No rolling backup of the top scores can be kept: %1 The list itself is saved.</translation>
    </message>
    <message>
        <source>Deze rit staat nergens opgeslagen: schrijf hem op.

De topscores konden niet worden bewaard.

%1

Ook in het reddingsbestand kan deze rit niet worden bewaard: %2

Nog nergens bewaard:
%3

Ze blijven in de lijst op het scherm en worden bewaard bij de volgende uitgereden rit, of als het spel sluit. Tot dan zijn ze niet veilig: schrijf ze op, en maak schijfruimte vrij of herstel de rechten op het bestand.</source>
        <translation>This run is not saved anywhere: write it down.

The top scores could not be saved.

%1

Nor can this run be kept in the rescue file: %2

Not saved anywhere yet:
%3

They stay in the list on the screen and are saved with the next finished run, or when the game is closed. Until then they are not safe: write them down, and free disk space or fix the file&apos;s access rights.</translation>
    </message>
    <message>
        <source>Deze rit staat in het reddingsbestand, niet in de topscorelijst.

De topscores konden niet worden bewaard.

%1

Deze rit is bewaard in het reddingsbestand %2 en gaat dus niet verloren:
%3

De lijst op het scherm toont hem, en de volgende uitgereden rit probeert de lijst opnieuw. Blijft de lijst onschrijfbaar, sluit dan het spel zodra hij te schrijven is en zet de ritten terug met
%4</source>
        <translation>This run is in the rescue file, not in the top-score list.

The top scores could not be saved.

%1

This run is kept in the rescue file %2, so it is not lost:
%3

The list on the screen shows it, and the next finished run tries the list again. If the list stays unwritable, close the game once it is writable and bring the runs back with
%4</translation>
    </message>
    <message>
        <source>De topscores konden niet worden bewaard.

%1</source>
        <translation>The top scores could not be saved.

%1</translation>
    </message>
    <message>
        <source>1 rit die de lijst mist, staat</source>
        <translation>1 run the list lacks is</translation>
    </message>
    <message>
        <source>%1 ritten die de lijst mist, staan</source>
        <translation>%1 runs the list lacks are</translation>
    </message>
    <message>
        <source>

%1 in het reddingsbestand %2. Zet ze terug, zodra de lijst te schrijven is, met
%3</source>
        <translation>

%1 kept in the rescue file %2. Bring them back, once the list can be written, with
%3</translation>
    </message>
    <message>
        <source>

Het spel sluit, dus deze scores gaan verloren; schrijf ze nu op:
%1</source>
        <translation>

The game is closing, so these scores are lost; write them down now:
%1</translation>
    </message>
</context>
<context>
    <name>ScoreLock</name>
    <message>
        <source>een ander programma</source>
        <translation>another program</translation>
    </message>
    <message>
        <source>proces %1</source>
        <translation>process %1</translation>
    </message>
    <message>
        <source>op de computer %1</source>
        <translation>on the computer %1</translation>
    </message>
    <message>
        <source> sinds %1</source>
        <translation> since %1</translation>
    </message>
    <message>
        <source>het is %1, geen gewoon bestand</source>
        <translation>it is %1, not a plain file</translation>
    </message>
    <message>
        <source>het is niet te bereiken (%1)</source>
        <translation>it cannot be reached (%1)</translation>
    </message>
    <message>
        <source>de map %1 neemt geen slotbestand %2 aan (%3)</source>
        <translation>the folder %1 takes no lock file %2 (%3)</translation>
    </message>
    <message>
        <source>het kon niet worden geschreven</source>
        <translation>it could not be written</translation>
    </message>
    <message>
        <source>, en </source>
        <translation>, and </translation>
    </message>
    <message>
        <source>er is nog geen scorebestand om te vergrendelen</source>
        <translation>there is no score file yet to lock</translation>
    </message>
    <message>
        <source>het scorebestand gaat niet open (%1)</source>
        <translation>the score file cannot be opened (%1)</translation>
    </message>
    <message>
        <source>het scorebestand is geen gewoon bestand</source>
        <translation>the score file is not a plain file</translation>
    </message>
    <message>
        <source>het bestandssysteem vergrendelt het scorebestand niet (%1)</source>
        <translation>the file system does not lock the score file (%1)</translation>
    </message>
    <message>
        <source>De topscorelijst %1 is in gebruik bij %2. Een lijst wordt door één programma tegelijk bijgehouden: sluit dat eerst af.</source>
        <translation>The top-score list %1 is in use by %2. One program at a time keeps a list: end that one first.</translation>
    </message>
    <message>
        <source> Een programma op een andere computer is van hier niet na te gaan: is het gestopt, verwijder dan %1.</source>
        <translation> A program on another computer cannot be checked from here: if it has ended, delete %1.</translation>
    </message>
    <message>
        <source>De topscorelijst %1 is niet te vergrendelen: %2. Een tweede spel op deze lijst wordt dan niet tegengehouden, en de twee zouden elkaars scores overschrijven.</source>
        <translation>The top-score list %1 cannot be locked: %2. A second game started on this list would not be stopped, and the two would overwrite each other&apos;s scores.</translation>
    </message>
    <message>
        <source> De lijst kan daar ook niet worden aangemaakt: er wordt geen score bewaard tot de map nieuwe bestanden aanneemt.</source>
        <translation> Nor can the list be created there: no score will be saved until the folder takes new files.</translation>
    </message>
</context>
<context>
    <name>ScoreRescue</name>
    <message>
        <source>Het reddingsbestand %1 kon niet worden geschreven: %2</source>
        <translation>The rescue file %1 could not be written: %2</translation>
    </message>
    <message>
        <source>(geen)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>er is geen gegevensmap (HOME is niet gezet)</source>
        <translation>there is no data folder (HOME is not set)</translation>
    </message>
    <message>
        <source>de map ervan kan niet worden gemaakt</source>
        <translation>its folder cannot be made</translation>
    </message>
    <message>
        <source>het kan niet worden verwijderd</source>
        <translation>it cannot be removed</translation>
    </message>
    <message>
        <source>Het reddingsbestand</source>
        <translation>rescue file</translation>
    </message>
</context>
<context>
    <name>ScoreWriter</name>
    <message>
        <source>Het topscorebestand</source>
        <translation>top-score file</translation>
    </message>
    <message>
        <source>%1 %2 kon niet worden geschreven: %3</source>
        <translation>The %1 %2 could not be written: %3</translation>
    </message>
    <message>
        <source>De kopie van</source>
        <translation>copy of</translation>
    </message>
    <message>
        <source>(lijst: %1)</source>
        <translation>(list: %1)</translation>
    </message>
    <message>
        <source>de map %1 neemt geen nieuwe bestanden aan (%2)</source>
        <translation>the folder %1 takes no new files (%2)</translation>
    </message>
    <message>
        <source>een bestand maken in %1</source>
        <translation>creating a file in %1</translation>
    </message>
    <message>
        <source>het bestand is van %1, groep %2, en dit account (%3) kan een nieuw bestand die niet geven</source>
        <translation>the file belongs to %1, group %2, which this account (%3) cannot give to a new file</translation>
    </message>
    <message>
        <source>zijn uitgebreide attribuut %1 kan niet aan een nieuw bestand worden gegeven</source>
        <translation>its extended attribute %1 cannot be given to a new file</translation>
    </message>
    <message>
        <source>zijn rechten kunnen niet aan een nieuw bestand worden gegeven (%1)</source>
        <translation>its mode cannot be given to a new file (%1)</translation>
    </message>
    <message>
        <source>de map %1 laat dit account het bestand niet vervangen (%2)</source>
        <translation>the folder %1 does not let this account replace the file (%2)</translation>
    </message>
    <message>
        <source>reservekopie %1</source>
        <translation>backup copy %1</translation>
    </message>
    <message>
        <source>er kan geen reservekopie worden gemaakt: de map neemt geen nieuwe bestanden aan (%1) en er is geen gegevensmap</source>
        <translation>no backup copy can be made: the folder takes no new files (%1) and there is no data folder</translation>
    </message>
    <message>
        <source>het logboek %1 van een eerder afgebroken bewaring staat er nog; start eerst het spel of korvalo-scores één keer op deze lijst om die bewaring te herstellen</source>
        <translation>the journal %1 of an earlier save that was cut off is still there; start the game or korvalo-scores once on this list to recover that save first</translation>
    </message>
    <message>
        <source>het oude bestand lezen</source>
        <translation>reading the old file</translation>
    </message>
    <message>
        <source>logboek %1</source>
        <translation>save journal %1</translation>
    </message>
    <message>
        <source>; het bestand is zoals het was</source>
        <translation>; the file is as it was</translation>
    </message>
    <message>
        <source>; het bestand kan ingekort zijn: de vorige inhoud staat in %1, en de volgende start zet die terug</source>
        <translation>; the file may be cut short: its previous contents are in %1, and the next start puts them back</translation>
    </message>
    <message>
        <source>; de vorige inhoud staat in %1</source>
        <translation>; its previous contents are in %1</translation>
    </message>
    <message>
        <source>het is geen gewoon bestand</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>het heeft %1 namen (harde links), die een nieuw bestand zou scheiden</source>
        <translation>it has %1 names (hard links), which a new file would part</translation>
    </message>
    <message>
        <source>%1 kan niet worden verwijderd: %2</source>
        <translation>%1 cannot be removed: %2</translation>
    </message>
    <message>
        <source>Een afgebroken bewaring liet %1 achter; de lijst kan niet worden gelezen om te bepalen wat ermee moet: %2</source>
        <translation>A save that was cut off left %1; the list cannot be read to tell what to do with it: %2</translation>
    </message>
    <message>
        <source>Het bewaren van de topscores in %1 is afgebroken en liet een kopie van de lijst achter die niet bewezen heel is (%2). De lijst is gelaten zoals hij was (%3 bytes); de kopie (%4 bytes) staat in %5. Vergelijk de twee (korvalo-scores --scores %5 list) en zet, met het spel gesloten, de juiste op de plaats van de lijst.</source>
        <translation>A save of the top scores into %1 was cut off and left a copy of the list that is not proven whole (%2). The list was left as it is (%3 bytes); the copy (%4 bytes) is kept in %5. Compare the two (korvalo-scores --scores %5 list) and, with the game closed, put the one that is right in place of the list.</translation>
    </message>
    <message>
        <source>de controlesom is niet die van de bewaring</source>
        <translation>its checksum is not the one its save recorded</translation>
    </message>
    <message>
        <source>Het bewaren van de topscores in %1 is afgebroken, en de kopie van de lijst die het maakte is weg. De lijst is gelaten zoals hij was; controleer hem (korvalo-scores --scores %1 list).</source>
        <translation>A save of the top scores into %1 was cut off, and the copy of the list it made is gone. The list was left as it is; check it (korvalo-scores --scores %1 list).</translation>
    </message>
    <message>
        <source>De lijst zoals hij was voor een afgebroken bewaring kan niet worden teruggezet in %1 (%2); hij staat in %3.</source>
        <translation>The list as it was before a save that was cut off cannot be put back into %1 (%2); it is in %3.</translation>
    </message>
    <message>
        <source>De kopie %1 van een afgebroken bewaring kan niet worden gelezen.</source>
        <translation>The copy %1 of a save that was cut off cannot be read.</translation>
    </message>
    <message>
        <source>geen logboek bewijst haar, en niet al haar bytes staan in de lijst</source>
        <translation>no journal proves it, and its bytes are not all in the list</translation>
    </message>
    <message>
        <source>geen logboek bewijst haar, en er is geen lijst</source>
        <translation>no journal proves it, and there is no list</translation>
    </message>
</context>
<context>
    <name>TowerLink</name>
    <message>
        <source>De poort naar de brick is niet open</source>
        <translation>The port to the brick is not open</translation>
    </message>
    <message>
        <source>%1 overgeslagen: %2</source>
        <translation>Skipped %1: %2</translation>
    </message>
    <message>
        <source>De poort van de brick is weg (losgetrokken?)</source>
        <translation>The brick&apos;s port has gone away (unplugged?)</translation>
    </message>
    <message>
        <source>Geen verbinding met de brick (%1); opnieuw verbinden</source>
        <translation>The link to the brick is down (%1); reconnecting</translation>
    </message>
    <message>
        <source>dat apparaat bestaat niet</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>geen toestemming, of in gebruik</source>
        <translation>no permission, or in use</translation>
    </message>
    <message>
        <source>geen seriële poort</source>
        <translation>not a serial port</translation>
    </message>
    <message>
        <source>het systeem weigert</source>
        <translation>the system refused it</translation>
    </message>
    <message>
        <source>Op geen enkele seriële poort antwoordt een tower</source>
        <translation>No tower answers on any serial port</translation>
    </message>
    <message>
        <source>De opdracht kan niet worden verstuurd: alleen 1 tot %1 afdrukbare ASCII-tekens</source>
        <translation>The command cannot be sent: only 1 to %1 printable ASCII characters</translation>
    </message>
    <message>
        <source>De poort van de brick gaat niet open (%1)</source>
        <translation>Cannot open the brick&apos;s port (%1)</translation>
    </message>
    <message>
        <source>De poort antwoordt, maar niet als een brick met protocolversie %1</source>
        <translation>The port answers, but not as a brick of protocol version %1</translation>
    </message>
    <message>
        <source>Geen antwoord van de brick: de poort neemt geen gegevens aan</source>
        <translation>No reply from the brick: the port takes no data</translation>
    </message>
    <message>
        <source>Verminkt antwoord van de brick (%1)</source>
        <translation>Corrupted reply from the brick (%1)</translation>
    </message>
    <message>
        <source>Geen antwoord van de brick binnen %1 ms</source>
        <translation>No reply from the brick within %1 ms</translation>
    </message>
    <message>
        <source>De brick stuurde %1 bytes waar niemand om vroeg; die zijn weggegooid</source>
        <translation>The brick sent %1 bytes nobody asked for; they were thrown away</translation>
    </message>
    <message>
        <source>er draait geen brick-emulator</source>
        <translation>no brick emulator runs</translation>
    </message>
    <message>
        <source>vergrendeld door proces %1%2 van %3 (%4)</source>
        <translation>locked by process %1%2 of %3 (%4)</translation>
    </message>
    <message>
        <source>nog niet geopend</source>
        <translation>not opened yet</translation>
    </message>
    <message>
        <source>geen antwoord</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>poort weg</source>
        <translation>port gone</translation>
    </message>
    <message>
        <source>poort gaat niet open</source>
        <translation>cannot open the port</translation>
    </message>
    <message>
        <source>geen brick</source>
        <translation>not a brick</translation>
    </message>
    <message>
        <source>de brick verbrak de verbinding</source>
        <translation>the brick hung up</translation>
    </message>
    <message>
        <source>gebruiker %1</source>
        <translation>user %1</translation>
    </message>
    <message>
        <source>het is een symbolische link</source>
        <translation>it is a symbolic link</translation>
    </message>
    <message>
        <source>het is geen map</source>
        <translation>it is not a folder</translation>
    </message>
    <message>
        <source>het is van %1</source>
        <translation>it belongs to %1</translation>
    </message>
    <message>
        <source>anderen mogen erin (rechten %1)</source>
        <translation>others may enter it (mode %1)</translation>
    </message>
    <message>
        <source>anderen mogen erin schrijven en het is niet sticky</source>
        <translation>others may write it and it is not sticky</translation>
    </message>
    <message>
        <source>de map %1 is niet veilig: %2</source>
        <translation>its folder %1 is not safe: %2</translation>
    </message>
    <message>
        <source>het is geen gewoon bestand</source>
        <translation>it is not a plain file</translation>
    </message>
    <message>
        <source>anderen mogen erin schrijven</source>
        <translation>others may write it</translation>
    </message>
    <message>
        <source>het noemt geen pty en proces</source>
        <translation>it does not name a pty and a process</translation>
    </message>
    <message>
        <source>%1 gaat niet open: %2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 is geen pseudo-terminal</source>
        <translation>%1 is not a pseudo-terminal</translation>
    </message>
    <message>
        <source>%1 is van %2</source>
        <translation>%1 belongs to %2</translation>
    </message>
    <message>
        <source>regel te lang</source>
        <translation>line too long</translation>
    </message>
    <message>
        <source>geen fout</source>
        <translation>no error</translation>
    </message>
    <message>
        <source>lege regel</source>
        <translation>empty line</translation>
    </message>
    <message>
        <source>byte buiten afdrukbaar ASCII</source>
        <translation>byte outside printable ASCII</translation>
    </message>
    <message>
        <source>geen controlesom</source>
        <translation>no checksum</translation>
    </message>
    <message>
        <source>controlesom klopt niet</source>
        <translation>checksum mismatch</translation>
    </message>
    <message>
        <source>velden kloppen niet</source>
        <translation>malformed fields</translation>
    </message>
    <message>
        <source>antwoord op een ander verzoek</source>
        <translation>reply to another request</translation>
    </message>
</context>
<context>
    <name>VirtualBrick</name>
    <message>
        <source>Die poort bestaat niet: de poort van de virtuele brick is &quot;%1&quot;</source>
        <translation>No such port: the virtual brick&apos;s port is &quot;%1&quot;</translation>
    </message>
    <message>
        <source>De virtuele brick heeft geen gegevens voor selector %1 (alleen %2 en %3)</source>
        <translation>The virtual brick has no information for selector %1 (only %2 and %3)</translation>
    </message>
    <message>
        <source>De poort van de virtuele brick is niet open: de opdracht is niet verstuurd</source>
        <translation>The virtual brick&apos;s port is not open: the command was not sent</translation>
    </message>
    <message>
        <source>De virtuele brick kent deze opdracht niet</source>
        <translation>The virtual brick does not know this command</translation>
    </message>
    <message>
        <source>De virtuele brick kan niet rijden als bricktype %1 (alleen %2 tot %3)</source>
        <translation>The virtual brick cannot be driven as brick kind %1 (only %2 to %3)</translation>
    </message>
    <message>
        <source>Verbindingswaarde %1 %2 ligt buiten %3 tot %4</source>
        <translation>Link value %1 %2 is outside %3 to %4</translation>
    </message>
    <message>
        <source>Onjuiste rijopdracht: na &quot;%1&quot; moet een decimale rijwaarde staan</source>
        <translation>Malformed drive command: a decimal drive value must follow &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Rijwaarde %1 is niet een van 33 tot 36 of 49 tot 52</source>
        <translation>Drive value %1 is not one of 33 to 36 or 49 to 52</translation>
    </message>
</context>
<context>
    <name>YesNoBox</name>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nee</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>korvalo::CodePageMarker</name>
    <message>
        <source>De topscorelijst kent %1 niet: daar komt &quot;?&quot; in de plaats (%2).</source>
        <translation>The top-score list does not know %1: &quot;?&quot; takes its place (%2).</translation>
    </message>
</context>
<context>
    <name>korvalo::EventStand</name>
    <message>
        <source>Event: deze run is niet naar de event-server gestuurd (%1). De score staat wel in de lijst van deze stand.</source>
        <translation>Event: this run was not sent to the event server (%1). The score is in this stand&apos;s list all the same.</translation>
    </message>
    <message>
        <source>Event: geen verbinding met de event-server; 1 run wacht in de outbox en gaat mee zodra de server terug is.</source>
        <translation>Event: no connection to the event server; 1 run waits in the outbox and goes as soon as the server is back.</translation>
    </message>
    <message>
        <source>Event: geen verbinding met de event-server; %1 runs wachten in de outbox en gaan mee zodra de server terug is.</source>
        <translation>Event: no connection to the event server; %1 runs wait in the outbox and go as soon as the server is back.</translation>
    </message>
    <message>
        <source>Event: de event-server weigert runs (%1); 1 run wacht in de outbox en wordt opnieuw geprobeerd.</source>
        <translation>Event: the event server refuses runs (%1); 1 run waits in the outbox and will be tried again.</translation>
    </message>
    <message>
        <source>Event: de event-server weigert runs (%1); %2 runs wachten in de outbox en worden opnieuw geprobeerd.</source>
        <translation>Event: the event server refuses runs (%1); %2 runs wait in the outbox and will be tried again.</translation>
    </message>
    <message>
        <source>Event: weer verbonden, alle runs zijn bij de event-server.</source>
        <translation>Event: connected again, every run is on the event server.</translation>
    </message>
    <message>
        <source>Event: de event-server is niet te gebruiken (%1).</source>
        <translation>Event: the event server cannot be used (%1).</translation>
    </message>
</context>
<context>
    <name>korvalo::Form1</name>
    <message>
        <source>Rit afbreken?</source>
        <translation>Void the run?</translation>
    </message>
</context>
<context>
    <name>korvalo::Game</name>
    <message>
        <source>De laatste keer dat de topscores werden bewaard, is dat halverwege afgebroken. De lijst is terug zoals hij daarvoor was; de score van de rit die toen werd bewaard, kan ontbreken.</source>
        <translation>The last save of the top scores was cut off half-way. The list as it was before that save is back; the score of the run saved then may be missing.</translation>
    </message>
    <message>
        <source>Het half geschreven bestand staat in %1.</source>
        <translation>The half-written file is kept in %1.</translation>
    </message>
</context>
<context>
    <name>korvalo::HelpWindow</name>
    <message>
        <source>Korvalo - Help</source>
        <translation>Korvalo - Help</translation>
    </message>
    <message>
        <source>Inhoud</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Terug</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>korvalo::PageCodeView</name>
    <message>
        <source>Live stand</source>
        <translation>Live standings</translation>
    </message>
    <message>
        <source>Live stand: %1</source>
        <translation>Live standings: %1</translation>
    </message>
</context>
<context>
    <name>korvalo::RunSession</name>
    <message>
        <source>

Rit ongeldig maken?</source>
        <translation>

Void the run?</translation>
    </message>
    <message>
        <source>Let op: de brick gaf tijdens deze rit %1 s geen antwoord; die tijd telt mee in de score %2.</source>
        <translation>Note: the brick did not answer for %1 s during this run; that time counts in the score %2.</translation>
    </message>
</context>
<context>
    <name>korvalo::TrackWindow</name>
    <message>
        <source>Korvalo - baan</source>
        <translation>Korvalo - track</translation>
    </message>
    <message>
        <source>Baan</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Seconden</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>Strafpunten</source>
        <translation>Penalty points</translation>
    </message>
    <message>
        <source>Score</source>
        <translation>Score</translation>
    </message>
    <message>
        <source>Top 10 (lager is beter)</source>
        <translation>Top 10 (lower is better)</translation>
    </message>
    <message>
        <source>Rit afgebroken</source>
        <translation>Run voided</translation>
    </message>
    <message>
        <source>Stuur met de pijltjestoetsen</source>
        <translation>Steer with the arrow keys</translation>
    </message>
    <message>
        <source>Geen verbinding met de brick</source>
        <translation>No connection with the brick</translation>
    </message>
    <message>
        <source>Volgende speler</source>
        <translation>Next player</translation>
    </message>
    <message>
        <source>robot naast de baan</source>
        <translation>robot off the track</translation>
    </message>
    <message>
        <source>robot op de baan</source>
        <translation>robot on the track</translation>
    </message>
    <message>
        <source>lichtmeting %1, drempel %2</source>
        <translation>light reading %1, threshold %2</translation>
    </message>
    <message>
        <source>Deze stand (lager is beter)</source>
        <translation>This stand (lower is better)</translation>
    </message>
    <message>
        <source>Alle stands</source>
        <translation>All stands</translation>
    </message>
    <message>
        <source> (geen verbinding)</source>
        <translation> (no connection)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Korvalo kan niet starten.</source>
        <translation>Korvalo cannot start.</translation>
    </message>
</context>
</TS>
