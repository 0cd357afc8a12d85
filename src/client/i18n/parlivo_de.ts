<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ApplicationShell</name>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Meeting</source>
        <translation>Meeting</translation>
    </message>
    <message>
        <source>People</source>
        <translation>Personen</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
</context>
<context>
    <name>BadgeTabButton</name>
    <message>
        <source>%1, %2 new</source>
        <translation>%1, %2 neu</translation>
    </message>
</context>
<context>
    <name>CBackNotice</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>Back after %1</source>
        <translation>Wieder verbunden nach %1</translation>
    </message>
    <message>
        <source>Back after %1: no new messages</source>
        <translation>Wieder verbunden nach %1: keine neuen Nachrichten</translation>
    </message>
    <message>
        <source>Back after %1: 1 new message</source>
        <translation>Wieder verbunden nach %1: 1 neue Nachricht</translation>
    </message>
    <message>
        <source>Back after %1: %2 new messages</source>
        <translation>Wieder verbunden nach %1: %2 neue Nachrichten</translation>
    </message>
</context>
<context>
    <name>CChatListItemRenderer</name>
    <message>
        <source>Host: %1</source>
        <translation>Gastgeber: %1</translation>
    </message>
</context>
<context>
    <name>CConfirmationPopup</name>
    <message>
        <source>Are you sure you want to leave the meeting?</source>
        <translation>Möchten Sie das Meeting wirklich verlassen?</translation>
    </message>
</context>
<context>
    <name>CConnectionPanel</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>Not in a meeting</source>
        <translation>In keinem Meeting</translation>
    </message>
    <message>
        <source>%1 to %2, port %3</source>
        <translation>%1 zu %2, Port %3</translation>
    </message>
    <message>
        <source>Object encoding %1</source>
        <translation>Objektkodierung %1</translation>
    </message>
    <message>
        <source>Joined %1 ago</source>
        <translation>Beigetreten vor %1</translation>
    </message>
    <message>
        <source>Not joined yet</source>
        <translation>Noch nicht beigetreten</translation>
    </message>
    <message>
        <source>Losses %1, rejoins %2</source>
        <translation>Abbrüche %1, Wiederverbindungen %2</translation>
    </message>
    <message>
        <source>Round trip %1 ms (%2 to %3 ms)</source>
        <translation>Umlaufzeit %1 ms (%2 bis %3 ms)</translation>
    </message>
    <message>
        <source>Round trip not measured yet</source>
        <translation>Umlaufzeit noch nicht gemessen</translation>
    </message>
    <message>
        <source>Shared screen: none</source>
        <translation>Geteilter Bildschirm: keiner</translation>
    </message>
    <message>
        <source>Audio: %1, buffer %2 ms (%3 ms filled)</source>
        <translation>Audio: %1, Puffer %2 ms (%3 ms gefüllt)</translation>
    </message>
    <message>
        <source>Audio: off</source>
        <translation>Audio: aus</translation>
    </message>
    <message>
        <source>%L1 s</source>
        <translation>%L1 s</translation>
    </message>
    <message>
        <source>%L1 s so far</source>
        <translation>bisher %L1 s</translation>
    </message>
    <message>
        <source>Shared screen: %1, %2 × %3, %L4 fps, %L5 kbit/s</source>
        <translation>Geteilter Bildschirm: %1, %2 × %3, %L4 fps, %L5 kbit/s</translation>
    </message>
</context>
<context>
    <name>CDisconnectedPopup</name>
    <message>
        <source>Oh, no! You Were Disconnected. Attempting to Rejoin Meeting.</source>
        <translation>Oh nein! Die Verbindung wurde getrennt. Sie werden wieder mit dem Meeting verbunden.</translation>
    </message>
</context>
<context>
    <name>CInfoView</name>
    <message>
        <source>Host name Not found</source>
        <translation>Name des Gastgebers nicht gefunden</translation>
    </message>
    <message>
        <source> Host title not found</source>
        <translation> Titel des Gastgebers nicht gefunden</translation>
    </message>
    <message>
        <source>Meeting name Not found</source>
        <translation>Name des Meetings nicht gefunden</translation>
    </message>
    <message>
        <source>Description Not found</source>
        <translation>Beschreibung nicht gefunden</translation>
    </message>
    <message>
        <source>Meeting ID Not found</source>
        <translation>Meeting-ID nicht gefunden</translation>
    </message>
</context>
<context>
    <name>CLoginView</name>
    <message>
        <source>Name is a required field.</source>
        <translation>Bitte geben Sie Ihren Namen ein.</translation>
    </message>
    <message>
        <source>Meeting Id is a required field.</source>
        <translation>Bitte geben Sie die Meeting-ID ein.</translation>
    </message>
    <message>
        <source>Please double-check your meeting ID. If you still can not join, please contact us for support.</source>
        <translation>Bitte überprüfen Sie Ihre Meeting-ID. Wenn Sie trotzdem nicht teilnehmen können, wenden Sie sich bitte an unseren Support.</translation>
    </message>
</context>
<context>
    <name>CMeetingView</name>
    <message>
        <source>Audio Off</source>
        <translation>Audio aus</translation>
    </message>
    <message>
        <source>Audio On</source>
        <translation>Audio an</translation>
    </message>
    <message>
        <source>Shared screen, %1 by %2</source>
        <translation>Geteilter Bildschirm, %1 mal %2</translation>
    </message>
    <message>
        <source>Shared screen, %1 by %2, pointer at %3, %4</source>
        <translation>Geteilter Bildschirm, %1 mal %2, Zeiger bei %3, %4</translation>
    </message>
</context>
<context>
    <name>CParticipantListItem</name>
    <message>
        <source>No Name</source>
        <translation>Ohne Namen</translation>
    </message>
</context>
<context>
    <name>CSignupView</name>
    <message>
        <source>Sign up</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <source>First Name is a required field.</source>
        <translation>Bitte geben Sie Ihren Vornamen ein.</translation>
    </message>
    <message>
        <source>Last Name is a required field.</source>
        <translation>Bitte geben Sie Ihren Nachnamen ein.</translation>
    </message>
    <message>
        <source>Email is a required field.</source>
        <translation>Bitte geben Sie Ihre E-Mail-Adresse ein.</translation>
    </message>
    <message>
        <source>Email is not correctly formated.</source>
        <translation>Die E-Mail-Adresse ist ungültig.</translation>
    </message>
    <message>
        <source>Password fields do not match.</source>
        <translation>Die Passwörter stimmen nicht überein.</translation>
    </message>
    <message>
        <source>Your Parlivo account has been created! Check your email or login to %1 to host a meeting.</source>
        <translation>Ihr Parlivo-Konto wurde erstellt! Sehen Sie in Ihren E-Mails nach oder melden Sie sich bei %1 an, um ein Meeting zu veranstalten.</translation>
    </message>
</context>
<context>
    <name>CWarningPopup</name>
    <message>
        <source>Meeting not found</source>
        <translation>Meeting nicht gefunden</translation>
    </message>
</context>
<context>
    <name>CancelPopup</name>
    <message>
        <source>Leave Meeting</source>
        <translation>Meeting verlassen</translation>
    </message>
    <message>
        <source>Stay in Meeting</source>
        <translation>Im Meeting bleiben</translation>
    </message>
</context>
<context>
    <name>ChatView</name>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Chat message</source>
        <translation>Chatnachricht</translation>
    </message>
</context>
<context>
    <name>ChatViewPresentationModel</name>
    <message>
        <source>Your messages have been blocked and will not be seen by the group.</source>
        <translation>Ihre Nachrichten wurden gesperrt und sind für die Gruppe nicht sichtbar.</translation>
    </message>
    <message>
        <source>You can now send messages to the group again.</source>
        <translation>Sie können wieder Nachrichten an die Gruppe senden.</translation>
    </message>
    <message>
        <source>Meeting Host</source>
        <translation>Gastgeber</translation>
    </message>
</context>
<context>
    <name>ConnectionPanel</name>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>CustomCalloutButton</name>
    <message>
        <source>%1, %2 new</source>
        <translation>%1, %2 neu</translation>
    </message>
</context>
<context>
    <name>FollowPointerToggle</name>
    <message>
        <source>Follow pointer</source>
        <translation>Zeiger folgen</translation>
    </message>
</context>
<context>
    <name>InfoView</name>
    <message>
        <source>Meeting ID:</source>
        <translation>Meeting-ID:</translation>
    </message>
    <message>
        <source>Listen to the conference audio</source>
        <translation>Konferenzton anhören</translation>
    </message>
    <message>
        <source>Go to meeting</source>
        <translation>Zum Meeting</translation>
    </message>
    <message>
        <source>Leave meeting</source>
        <translation>Meeting verlassen</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
</context>
<context>
    <name>IpadConfirmationPopup</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>LoginView</name>
    <message>
        <source>Your Name</source>
        <translation>Ihr Name</translation>
    </message>
    <message>
        <source>Meeting ID</source>
        <translation>Meeting-ID</translation>
    </message>
    <message>
        <source>Join Meeting</source>
        <translation>Meeting beitreten</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Datenschutz</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Please double-check your Internet connection. If you still can not sign up, please contact us for support.</source>
        <translation>Bitte überprüfen Sie Ihre Internetverbindung. Wenn Sie sich trotzdem nicht registrieren können, wenden Sie sich bitte an unseren Support.</translation>
    </message>
</context>
<context>
    <name>MeetingView</name>
    <message>
        <source>Meeting information</source>
        <translation>Meeting-Informationen</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Teilnehmer</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Waiting for the presenter</source>
        <translation>Warten auf den Vortragenden</translation>
    </message>
    <message>
        <source>The shared screen shows here as soon as the presenter starts sharing.</source>
        <translation>Der geteilte Bildschirm erscheint hier, sobald der Vortragende ihn teilt.</translation>
    </message>
</context>
<context>
    <name>NativeAlert</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ParticipantListItem</name>
    <message>
        <source>host</source>
        <translation>Gastgeber</translation>
    </message>
    <message>
        <source>presenter</source>
        <translation>Vortragender</translation>
    </message>
    <message>
        <source>participant</source>
        <translation>Teilnehmer</translation>
    </message>
</context>
<context>
    <name>ParticipantView</name>
    <message>
        <source>Participants</source>
        <translation>Teilnehmer</translation>
    </message>
    <message>
        <source>Hosts</source>
        <translation>Gastgeber</translation>
    </message>
</context>
<context>
    <name>Question</name>
    <message>
        <source>Less than a minute ago</source>
        <translation>Vor weniger als einer Minute</translation>
    </message>
    <message>
        <source>1 minute ago</source>
        <translation>Vor 1 Minute</translation>
    </message>
    <message>
        <source>%1 minutes ago</source>
        <translation>Vor %1 Minuten</translation>
    </message>
</context>
<context>
    <name>SignupView</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Repeat Password</source>
        <translation>Passwort wiederholen</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Parlivo - %1 - %2 %</source>
        <translation>Parlivo - %1 - %2 %</translation>
    </message>
</context>
</TS>
