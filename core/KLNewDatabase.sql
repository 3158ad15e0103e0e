-- The objects and the built-in rows of a new SQLite database, as the patch steps make them in
-- an empty one (read by core/KLNewDatabase.cpp). Written by the test
-- NewDatabaseSchema.TheFileIsWhatTheStepsMake; not to be edited by hand.
-- level 90
-- steps 2 3 4 5 6 7 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 39 40 41 42 43 44 45 46 50 51 53 54 55 56 57 58 59 60 62 63 64 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 89 90
-- text KLFuncsPatchlevel|< kein >
-- text KLFuncsPatchlevel|< keine >
-- text KLFuncsPatchlevel|Abrechnungszeitraum
-- text KLFuncsPatchlevel|Administration
-- text KLFuncsPatchlevel|Akquise
-- text KLFuncsPatchlevel|Alle Rechte
-- text KLFuncsPatchlevel|Alle verfügbaren Rechte
-- text KLFuncsPatchlevel|Allgemein
-- text KLFuncsPatchlevel|Arbeitsgruppe anlegen
-- text KLFuncsPatchlevel|Arbeitsgruppe bearbeiten
-- text KLFuncsPatchlevel|Arbeitsgruppe löschen
-- text KLFuncsPatchlevel|Arbeitsgruppen anzeigen
-- text KLFuncsPatchlevel|Aufgabe an anderen Mitarbeiter senden
-- text KLFuncsPatchlevel|Aufgaben
-- text KLFuncsPatchlevel|Aufgaben anderer Mitarbeiter bearbeiten
-- text KLFuncsPatchlevel|Aufgaben anderer Mitarbeiter löschen
-- text KLFuncsPatchlevel|Aufgaben anderer Mitarbeiter sehen
-- text KLFuncsPatchlevel|Aufgaben anlegen
-- text KLFuncsPatchlevel|Aufgaben ansehen
-- text KLFuncsPatchlevel|Aufgaben bearbeiten
-- text KLFuncsPatchlevel|Aufgaben im allgemeinen Aufgabenpool sehen
-- text KLFuncsPatchlevel|Aufgaben löschen
-- text KLFuncsPatchlevel|Aufgabenkategorie anlegen
-- text KLFuncsPatchlevel|Aufgabenkategorie bearbeiten
-- text KLFuncsPatchlevel|Aufgabenkategorie löschen
-- text KLFuncsPatchlevel|Auslieferung
-- text KLFuncsPatchlevel|Basisrechte
-- text KLFuncsPatchlevel|Bearbeitungsgebühr
-- text KLFuncsPatchlevel|Benutzer
-- text KLFuncsPatchlevel|Beratung
-- text KLFuncsPatchlevel|Besprechung
-- text KLFuncsPatchlevel|Briefwechsel
-- text KLFuncsPatchlevel|Buchhaltung
-- text KLFuncsPatchlevel|Daten exportieren
-- text KLFuncsPatchlevel|Daten importieren
-- text KLFuncsPatchlevel|Datensicherung anlegen
-- text KLFuncsPatchlevel|Daueraufgabe
-- text KLFuncsPatchlevel|Design
-- text KLFuncsPatchlevel|Dokumente
-- text KLFuncsPatchlevel|Dokumente anlegen
-- text KLFuncsPatchlevel|Dokumente bearbeiten
-- text KLFuncsPatchlevel|Dokumente lesen
-- text KLFuncsPatchlevel|Dokumente löschen
-- text KLFuncsPatchlevel|Dokumentenverwaltung öffnen
-- text KLFuncsPatchlevel|Dokumentordner anlegen
-- text KLFuncsPatchlevel|Dokumentordner bearbeiten
-- text KLFuncsPatchlevel|Dokumentordner löschen
-- text KLFuncsPatchlevel|Dokumentverwaltungseinstellungen ändern
-- text KLFuncsPatchlevel|Druckvorlagen ändern
-- text KLFuncsPatchlevel|E-Mail
-- text KLFuncsPatchlevel|Eingang
-- text KLFuncsPatchlevel|Entwicklung
-- text KLFuncsPatchlevel|Erledigen Unterwegs
-- text KLFuncsPatchlevel|Erledigen Zuhause
-- text KLFuncsPatchlevel|Erledigen im Büro
-- text KLFuncsPatchlevel|Externe Reports drucken (KLReport)
-- text KLFuncsPatchlevel|Fahrtkosten
-- text KLFuncsPatchlevel|Fahrzeit
-- text KLFuncsPatchlevel|Freie Leistung
-- text KLFuncsPatchlevel|Hauptprojekt
-- text KLFuncsPatchlevel|Hilfestellung
-- text KLFuncsPatchlevel|Historie
-- text KLFuncsPatchlevel|Historie anderer Mitarbeiter bearbeiten
-- text KLFuncsPatchlevel|Historie anderer Mitarbeiter löschen
-- text KLFuncsPatchlevel|Historie anderer Mitarbeiter sehen
-- text KLFuncsPatchlevel|Historie anlegen
-- text KLFuncsPatchlevel|Historie ansehen
-- text KLFuncsPatchlevel|Historie bearbeiten
-- text KLFuncsPatchlevel|Historie löschen
-- text KLFuncsPatchlevel|Idee
-- text KLFuncsPatchlevel|Informationen
-- text KLFuncsPatchlevel|Keine
-- text KLFuncsPatchlevel|Kilometer
-- text KLFuncsPatchlevel|Konfiguration bearbeiten
-- text KLFuncsPatchlevel|Konfiguration bearbeiten "ERWEITERT"
-- text KLFuncsPatchlevel|Konfiguration bearbeiten "SYSTEM"
-- text KLFuncsPatchlevel|Konzeption
-- text KLFuncsPatchlevel|Kosten
-- text KLFuncsPatchlevel|Kunde anlegen
-- text KLFuncsPatchlevel|Kunde bearbeiten
-- text KLFuncsPatchlevel|Kunde löschen
-- text KLFuncsPatchlevel|Kunden ansehen
-- text KLFuncsPatchlevel|Kundenauswahl anlegen
-- text KLFuncsPatchlevel|Kundenauswahl anzeigen
-- text KLFuncsPatchlevel|Kundenauswahl löschen
-- text KLFuncsPatchlevel|Kundengespräche
-- text KLFuncsPatchlevel|Kundennotiz erstellen
-- text KLFuncsPatchlevel|Kundennotiz löschen
-- text KLFuncsPatchlevel|Kundennotizen bearbeiten
-- text KLFuncsPatchlevel|Kundenotizen anzeigen
-- text KLFuncsPatchlevel|Kundenverwaltung öffnen
-- text KLFuncsPatchlevel|Leistungskatalog anzeigen
-- text KLFuncsPatchlevel|Leistungskatalog bearbeiten
-- text KLFuncsPatchlevel|Leistungskatalogseintrag erstellen
-- text KLFuncsPatchlevel|Leistungskatalogseintrag löschen
-- text KLFuncsPatchlevel|Liter
-- text KLFuncsPatchlevel|Ltr.
-- text KLFuncsPatchlevel|MJ
-- text KLFuncsPatchlevel|MM
-- text KLFuncsPatchlevel|MS
-- text KLFuncsPatchlevel|MT
-- text KLFuncsPatchlevel|MW
-- text KLFuncsPatchlevel|Mannjahr
-- text KLFuncsPatchlevel|Mannmonat
-- text KLFuncsPatchlevel|Mannstunde
-- text KLFuncsPatchlevel|Manntag
-- text KLFuncsPatchlevel|Mannwoche
-- text KLFuncsPatchlevel|Marketing
-- text KLFuncsPatchlevel|Materialkosten
-- text KLFuncsPatchlevel|Meilen
-- text KLFuncsPatchlevel|Minimale Rechte für Standardbenutzer
-- text KLFuncsPatchlevel|Mitarbeiter anlegen
-- text KLFuncsPatchlevel|Mitarbeiter anzeigen
-- text KLFuncsPatchlevel|Mitarbeiter bearbeiten
-- text KLFuncsPatchlevel|Mitarbeiter löschen
-- text KLFuncsPatchlevel|Mitarbeiterprojekte zuweisen
-- text KLFuncsPatchlevel|Pause
-- text KLFuncsPatchlevel|Preise sichtbar
-- text KLFuncsPatchlevel|Projekt anlegen (Allgemein)
-- text KLFuncsPatchlevel|Projekt anlegen (Hauptprojekte)
-- text KLFuncsPatchlevel|Projekt anlegen (Unterprojekte)
-- text KLFuncsPatchlevel|Projekt bearbeiten
-- text KLFuncsPatchlevel|Projekt löschen
-- text KLFuncsPatchlevel|Projekte
-- text KLFuncsPatchlevel|Projekte aller Mitarbeiter sehen
-- text KLFuncsPatchlevel|Projekte anderer Mitarbeiter löschen
-- text KLFuncsPatchlevel|Projekte archivieren
-- text KLFuncsPatchlevel|Projektfortschritt ändern
-- text KLFuncsPatchlevel|Projektierung
-- text KLFuncsPatchlevel|Projektleistung anlegen
-- text KLFuncsPatchlevel|Projektleistung bearbeiten
-- text KLFuncsPatchlevel|Projektleistung löschen
-- text KLFuncsPatchlevel|Projektleistungen anzeigen
-- text KLFuncsPatchlevel|Projektliste drucken
-- text KLFuncsPatchlevel|Projektmanagement
-- text KLFuncsPatchlevel|Projektpauschalpreis
-- text KLFuncsPatchlevel|Projektreports per E-Mail senden
-- text KLFuncsPatchlevel|Projektstatus ändern
-- text KLFuncsPatchlevel|Projekttyp anlegen
-- text KLFuncsPatchlevel|Projekttyp bearbeiten
-- text KLFuncsPatchlevel|Projekttyp löschen
-- text KLFuncsPatchlevel|Projektverantwortlichen zuweisen
-- text KLFuncsPatchlevel|Recherche
-- text KLFuncsPatchlevel|Rechnung anlegen
-- text KLFuncsPatchlevel|Rechnung bearbeiten
-- text KLFuncsPatchlevel|Rechnung drucken
-- text KLFuncsPatchlevel|Rechnung löschen
-- text KLFuncsPatchlevel|Rechnungen
-- text KLFuncsPatchlevel|Rechnungen anzeigen
-- text KLFuncsPatchlevel|Rechnungs-PDF öffnen
-- text KLFuncsPatchlevel|Rechnungsverwaltung öffnen
-- text KLFuncsPatchlevel|Rechtegruppe anlegen
-- text KLFuncsPatchlevel|Rechtegruppe bearbeiten
-- text KLFuncsPatchlevel|Rechtegruppe löschen
-- text KLFuncsPatchlevel|Rechtegruppen anzeigen
-- text KLFuncsPatchlevel|Service
-- text KLFuncsPatchlevel|Servicepauschale
-- text KLFuncsPatchlevel|Spesenpauschale
-- text KLFuncsPatchlevel|Statistik ansehen
-- text KLFuncsPatchlevel|Statistik ansehen Jahr
-- text KLFuncsPatchlevel|Statistik ansehen Monat
-- text KLFuncsPatchlevel|Statistik ansehen Tag
-- text KLFuncsPatchlevel|Statistik ansehen Woche
-- text KLFuncsPatchlevel|Statistik drucken
-- text KLFuncsPatchlevel|Statistik exportieren
-- text KLFuncsPatchlevel|Std.
-- text KLFuncsPatchlevel|Stk.
-- text KLFuncsPatchlevel|Stunden
-- text KLFuncsPatchlevel|Stück
-- text KLFuncsPatchlevel|Support
-- text KLFuncsPatchlevel|Systemmeldungen erhalten
-- text KLFuncsPatchlevel|Tagessatz
-- text KLFuncsPatchlevel|Telefon
-- text KLFuncsPatchlevel|Test
-- text KLFuncsPatchlevel|Textbaustein anlegen
-- text KLFuncsPatchlevel|Textbaustein bearbeiten
-- text KLFuncsPatchlevel|Textbaustein löschen
-- text KLFuncsPatchlevel|Textbausteine anzeigen
-- text KLFuncsPatchlevel|Updateprüfung im Internet erlauben
-- text KLFuncsPatchlevel|Updates im Netzwerk einspielen
-- text KLFuncsPatchlevel|Vertrieb
-- text KLFuncsPatchlevel|Verträge
-- text KLFuncsPatchlevel|Vielleicht/Irgendwann
-- text KLFuncsPatchlevel|Vorlage anlegen
-- text KLFuncsPatchlevel|Vorlage bearbeiten
-- text KLFuncsPatchlevel|Vorlage löschen
-- text KLFuncsPatchlevel|Warte auf
-- text KLFuncsPatchlevel|Zeiten anderer Mitarbeiter sehen
-- text KLFuncsPatchlevel|Zeitstempel anderer Mitarbeiter löschen
-- text KLFuncsPatchlevel|Zeitstempel anderer Mitarbeiter ändern
-- text KLFuncsPatchlevel|Zeitstempel ansehen
-- text KLFuncsPatchlevel|Zeitstempel bearbeiten
-- text KLFuncsPatchlevel|Zeitstempel bearbeiten (nur Kommentar)
-- text KLFuncsPatchlevel|Zeitstempel löschen
-- text KLFuncsPatchlevel|Zeitstempel nachtragen
-- text KLFuncsPatchlevel|km
-- text KLFuncsPatchlevel|mi
CREATE TABLE system (system_nr varchar(38) PRIMARY KEY, database_nr varchar(38), patchlevel INTEGER default 0, settings LONGTEXT, serverip VARCHAR(40), lastchange DATETIME, lastbackup DATETIME, datainfoext IMAGE, userfields LONGTEXT, invoice_next_number INTEGER default 1, DBLanguageID INTEGER, logbookmode INTEGER default 1, messagingactive INTEGER default 0, messaginginterval INTEGER default 5, usepassword INTEGER NULL DEFAULT 0, isdemodb INTEGER NULL DEFAULT 0)
CREATE TABLE patchlog (patchlog_nr varchar(38) PRIMARY KEY, date_created DATETIME, username VARCHAR(20) NULL, oldpatchlevel INTEGER, newpatchlevel INTEGER, appname VARCHAR(80) NULL, appversion VARCHAR(20) NULL, successfull INTEGER, errors LONGTEXT NULL)
CREATE INDEX PatchlogIndex ON patchlog (date_created)
CREATE TABLE users (user_nr varchar(38) PRIMARY KEY, lastname VARCHAR(50), firstname VARCHAR(50), password VARCHAR(80) NULL, email VARCHAR(128) NULL, activeproject_nr varchar(38) NULL, storniert DATETIME NULL, creator_nr varchar(38) NULL, storniertvon_nr varchar(38) NULL, date_created DATETIME NULL, hoursday DECIMAL(19,4) default 8, hoursdayplan DECIMAL(19,4) default 7, persnr INTEGER, daysweek INTEGER default 5, settings LONGTEXT, lastactiveproject_nr varchar(38) NULL, lastlogin DATETIME NULL, lastlogout DATETIME NULL, logincomputer VARCHAR(80) NULL, securitylevel INTEGER default 2, costcenter VARCHAR(20), isloggedin INTEGER NULL DEFAULT 0, changepwonlogin INTEGER NULL DEFAULT 0, admin INTEGER NULL DEFAULT 0, lastchange datetime NULL, hasreporting integer NULL, billingunit integer NULL DEFAULT 60, priceperbillingunit money NULL DEFAULT 0, accountingfactor DECIMAL(19,4) NULL, shortcut VARCHAR(50) NULL, sendemailreportsto VARCHAR(200) NULL, priceperbillingunitinternal money NULL DEFAULT 0, active integer NULL DEFAULT 1, activetodo_nr varchar(38) NULL, lastactivetodo_nr varchar(38) NULL, logincomputerspermitted varchar(80) NULL)
CREATE TABLE projects (project_nr varchar(38) PRIMARY KEY, user_nr varchar(38), subprojectorder INTEGER, startdate DATETIME, enddate DATETIME, datestarted DATETIME, datefinished DATETIME, timeactivated DATETIME, plattform INTEGER, minutesneeded INTEGER, minutesestimated INTEGER, priority INTEGER, progress INTEGER, description VARCHAR(255), color INTEGER, shortcut INTEGER, addhistorymode INTEGER, addhistorytext VARCHAR(255) NULL, billingunit INTEGER default 60, priceperbillingunit MONEY default 0, state INTEGER, storniert DATETIME NULL, projecttype_nr varchar(38) NULL REFERENCES projecttypes(projecttype_nr), parent_project_nr varchar(38) NULL, progressmode INTEGER, storniertvon_nr varchar(38) NULL, creator_nr varchar(38) NULL, date_created DATETIME NULL, notifyonprogressvalue INTEGER, notifyonprogressrecepients VARCHAR(255), notifyonstatechangerecepients VARCHAR(255), projectname VARCHAR(80) NULL, flatrateprice MONEY default 0, projectnumber VARCHAR(20) NULL, comment LONGTEXT NULL, client_nr varchar(38) NULL REFERENCES clients(client_nr), notifyonquickreportrecepients VARCHAR(255), notifyonprogresstext LONGTEXT, notifyonquickreporttext LONGTEXT, notifyonstatechangetext LONGTEXT, visible INTEGER NULL DEFAULT 0, menuitem INTEGER NULL DEFAULT 0, progressquery INTEGER NULL DEFAULT 0, accountpartialbillingunit INTEGER NULL DEFAULT 0, submenu INTEGER NULL DEFAULT 0, notifyonprogress INTEGER NULL DEFAULT 0, notifyonstatechange INTEGER NULL DEFAULT 0, timeaccount INTEGER NULL DEFAULT 0, teamproject INTEGER NULL DEFAULT 0, notifyonquickreport INTEGER NULL DEFAULT 0, blinking INTEGER NULL DEFAULT 0, lastchange datetime NULL, getpricefrom integer NULL DEFAULT 0, addtimestampmode integer NULL DEFAULT 0, addtimestamptext longtext NULL, archived datetime NULL, accountmode integer NULL DEFAULT 2, roundmode integer NULL DEFAULT 0, noidlepause integer NULL DEFAULT 0, fulltimestampthreshold integer NULL DEFAULT 0, fulltimestampmode integer NULL DEFAULT 0)
CREATE TABLE times (times_nr varchar(38) PRIMARY KEY, project_nr varchar(38) NULL REFERENCES projects(project_nr), user_nr varchar(38) NULL REFERENCES users(user_nr), fromtime DATETIME, tilltime DATETIME, minutesneeded INTEGER, storniert DATETIME NULL, itemdate DATETIME NULL, todo_nr varchar(38) NULL, manualentry INTEGER NULL DEFAULT 0, lastchange datetime NULL, comment LONGTEXT NULL, creator_nr varchar(38) NULL, projectitem_nr varchar(38) NULL, invoiceitem_nr varchar(38) NULL, state integer NULL DEFAULT 0, fulltimestampmode integer NULL DEFAULT 0, lastchangeby_nr varchar(38) NULL, tilltimebeforerounding datetime NULL)
CREATE TABLE history (history_nr varchar(38) PRIMARY KEY, project_nr varchar(38) REFERENCES projects(project_nr), user_nr varchar(38) REFERENCES users(user_nr), itemdate DATETIME, text LONGTEXT NULL, storniert DATETIME NULL, todo_nr varchar(38) NULL, storniertvon_nr varchar(38) NULL, creator_nr varchar(38) NULL, date_created DATETIME NULL, times_nr varchar(38) NULL, system INTEGER NULL DEFAULT 0, lastchange datetime NULL)
CREATE TABLE todo (todo_nr varchar(38) PRIMARY KEY, project_nr varchar(38) REFERENCES projects(project_nr), user_nr varchar(38) REFERENCES users(user_nr), creator_nr varchar(38), itemdate DATETIME, donedate DATETIME, readdate DATETIME, priority INTEGER, text VARCHAR(128) NULL, comment LONGTEXT NULL, tobedonefrom DATETIME, tobedonetill DATETIME, color INTEGER, storniert DATETIME NULL, storniertvon_nr varchar(38) NULL, minutesestimated INTEGER default 0, minutesneeded INTEGER default 0, enabled INTEGER NULL DEFAULT 0, lastchange datetime NULL, date_created datetime NULL, todonumber integer NULL, taskstate integer NULL, taskstatecomment longtext NULL, progress integer NULL, todocategory_nr varchar(38) NULL, followuptodo_nr varchar(38) NULL, todotype integer NULL DEFAULT 0)
CREATE INDEX projectsproject_nrIndex ON projects (project_nr)
CREATE INDEX projectsuser_nrIndex ON projects (user_nr)
CREATE INDEX timestimes_nrIndex ON times (times_nr)
CREATE INDEX timesproject_nrIndex ON times (project_nr)
CREATE INDEX timesuser_nrIndex ON times (user_nr)
CREATE INDEX historyhistory_nrIndex ON history (history_nr)
CREATE INDEX historyproject_nrIndex ON history (project_nr)
CREATE INDEX historyuser_nrIndex ON history (user_nr)
CREATE INDEX historydatumIndex ON history (itemdate)
CREATE INDEX todotodo_nrIndex ON todo (todo_nr)
CREATE INDEX todoproject_nrIndex ON todo (project_nr)
CREATE INDEX todouser_nrIndex ON todo (user_nr)
CREATE INDEX tododatumIndex ON todo (itemdate)
CREATE TABLE projecttypes (projecttype_nr varchar(38) PRIMARY KEY, typename VARCHAR(80), storniert DATETIME, storniertvon_nr varchar(38) NULL, creator_nr varchar(38) NULL, date_created DATETIME NULL, Icon INTEGER, lastchange datetime NULL, description VARCHAR(255) NULL, active integer NULL DEFAULT 1)
CREATE TABLE templates (template_nr varchar(38) PRIMARY KEY, templatename VARCHAR(80), templategroup_nr varchar(38), templateorder INTEGER, description VARCHAR(255), storniert DATETIME, preisproenheit MONEY default 0, abrechnungseinheit INTEGER default 60, preisproeinheit MONEY default 0, storniertvon_nr varchar(38) NULL, ersteller_nr varchar(38) NULL, erstelltdatum DATETIME NULL, projecttype_Nr varchar(38) NULL, addhistorymode INTEGER, addhistorytext VARCHAR(255) NULL, pauschalpreis MONEY default 0, angefangeneeinheit INTEGER NULL DEFAULT 0, nichtverrechenbar INTEGER NULL DEFAULT 0, lastchange datetime NULL, getpricefrom integer NULL DEFAULT 0)
CREATE INDEX templates2Index ON templates (templategroup_nr)
CREATE TABLE templategroups (templategroup_nr varchar(38) PRIMARY KEY, templategroupname VARCHAR(80), storniert DATETIME, storniertvon_nr varchar(38) NULL, creator_nr varchar(38) NULL, date_created DATETIME NULL, projecttype_nr varchar(38) NULL, lastchange datetime NULL)
CREATE TABLE todogroups (todogroup_nr varchar(38) PRIMARY KEY, groupname VARCHAR(80), storniert DATETIME, color INTEGER)
CREATE TABLE usergroups (usergroup_nr varchar(38) PRIMARY KEY, groupname VARCHAR(80), storniert DATETIME, description VARCHAR(255), lastchange datetime NULL, isdefault integer NULL DEFAULT 0)
CREATE TABLE userusergroups (userusergroup_nr varchar(38) PRIMARY KEY, usergroup_nr varchar(38), user_nr varchar(38), storniert datetime NULL, lastchange datetime NULL)
CREATE INDEX projectsparentIndex ON projects (parent_project_nr)
CREATE TABLE userprojects (userproject_nr varchar(38) PRIMARY KEY, project_nr varchar(38) REFERENCES projects(project_nr), user_nr varchar(38) REFERENCES users(user_nr), shortcut INTEGER, timeactivated DATETIME, minutesneeded INTEGER default 0, progress INTEGER default 0, storniert DATETIME, creator_nr varchar(38) NULL, date_created DATETIME NULL, favouritecounter INTEGER default 0, laststarted DATETIME NULL, menuitem INTEGER NULL DEFAULT 0, submenu INTEGER NULL DEFAULT 0, lastchange datetime NULL)
CREATE INDEX userprojectsIndex ON userprojects (project_nr)
CREATE INDEX userprojectsUserIndex ON userprojects (user_nr)
CREATE TABLE rights (right_nr varchar(38) PRIMARY KEY, rightname VARCHAR(80), rightsgroup INTEGER, storniert datetime NULL, lastchange datetime NULL)
CREATE TABLE userrights (userright_nr varchar(38) PRIMARY KEY, right_nr varchar(38), user_nr varchar(38), rightsgroup INTEGER, storniertvon_nr varchar(38) NULL, storniert DATETIME NULL, creator_nr varchar(38) NULL, date_created DATETIME NULL)
CREATE INDEX userrightsIndex ON userrights (user_nr)
CREATE INDEX userrights2Index ON userrights (right_nr)
CREATE TABLE projectprogress (projectprogress_nr varchar(38) PRIMARY KEY, project_nr varchar(38) REFERENCES projects(project_nr), user_nr varchar(38) REFERENCES users(user_nr), itemdate DATETIME, state INTEGER, progress INTEGER, storniert datetime NULL, lastchange datetime NULL)
CREATE INDEX projectprogressIndex ON projectprogress (project_nr)
CREATE TABLE documents (document_nr varchar(38) PRIMARY KEY, originaldocument_nr varchar(38), creator_nr varchar(38) NULL, title VARCHAR(80) NULL, filename VARCHAR(255), filedate DATETIME NULL, filesize INTEGER NULL, version VARCHAR(10) NULL, keywords VARCHAR(255) NULL, password VARCHAR(80) NULL, date_created DATETIME NULL, storniert DATETIME NULL, state INTEGER default 0, type INTEGER NULL, checkedoutdate DATETIME NULL, checkedoutby_nr varchar(38) NULL, comment LONGTEXT NULL, securitylevel INTEGER default 2, parameter VARCHAR(255) NULL, projectglobal INTEGER NULL DEFAULT 0, showintimepanel INTEGER NULL DEFAULT 0, lastchange datetime NULL, documentfolder_nr varchar(38) NULL DEFAULT '{11111111-1111-1111-1111-111111111111}', documentnumber integer NULL, lastchangeby_nr varchar(38) NULL, filecontent BLOB NULL)
CREATE TABLE documentprojects (documentproject_nr varchar(38) PRIMARY KEY, project_nr varchar(38), document_nr varchar(38), creator_nr varchar(38), date_created DATETIME NULL, storniert DATETIME NULL, parent_project_nr varchar(38) NULL, client_nr varchar(38) NULL, lastchange datetime NULL)
CREATE INDEX documentprojectsIndex ON documentprojects (document_nr)
CREATE INDEX documentprojects2Index ON documentprojects (project_nr)
CREATE TABLE clients (client_nr varchar(38) PRIMARY KEY, storniertvon_nr varchar(38), creator_nr varchar(38), date_created DATETIME NULL, info LONGTEXT, clientreference VARCHAR(20), clientid INTEGER, storniert DATETIME NULL, active INTEGER NULL DEFAULT 0, lastchange datetime NULL, clientname VARCHAR(80) NULL, vatid VARCHAR(12) NULL, hasvat integer NULL DEFAULT 1, relationstate integer NULL DEFAULT 0, relationcomment longtext NULL, relationstatedate datetime NULL, keywords varchar(80) NULL, billingunit integer NULL DEFAULT 60, priceperbillingunit money NULL DEFAULT 0, userdefined1 varchar(40) NULL, userdefined2 varchar(40) NULL, userdefined3 varchar(40) NULL, userdefined4 varchar(40) NULL, userdefined5 varchar(40) NULL, userdefined6 varchar(40) NULL, userdefined7 varchar(40) NULL, userdefined8 varchar(40) NULL, userdefined9 varchar(40) NULL, userdefined10 varchar(40) NULL)
CREATE TABLE contacts (contact_nr varchar(38) PRIMARY KEY, client_nr varchar(38) REFERENCES clients(client_nr), name VARCHAR(50), description VARCHAR(50), storniertvon_nr varchar(38), creator_nr varchar(38), date_created DATETIME, comment LONGTEXT, phone1 VARCHAR(40), phone2 VARCHAR(40), fax VARCHAR(40), mobile VARCHAR(40), email1 VARCHAR(40), email2 VARCHAR(40), address1 VARCHAR(40), address2 VARCHAR(40), zip VARCHAR(10), city VARCHAR(40), state VARCHAR(40), country VARCHAR(20), website VARCHAR(255), salutation INTEGER, title INTEGER, contacttype INTEGER, storniert DATETIME, active INTEGER NULL DEFAULT 0, lastchange datetime NULL, imported integer NULL, birthday datetime NULL, textualaddress longtext NULL)
CREATE TABLE notes (note_nr varchar(38) PRIMARY KEY, client_nr varchar(38) REFERENCES clients(client_nr), project_nr varchar(38), storniertvon_nr varchar(38), creator_nr varchar(38), date_created DATETIME NULL, text LONGTEXT NULL, storniert DATETIME NULL, lastchange datetime NULL, subject VARCHAR(80) NULL)
CREATE INDEX notesclientIndex ON notes (client_nr)
CREATE INDEX notesprojectIndex ON notes (project_nr)
CREATE TABLE usergrouprights (usergroupright_nr varchar(38) PRIMARY KEY, right_nr varchar(38), usergroup_nr varchar(38), storniert datetime NULL, lastchange datetime NULL)
CREATE INDEX usergrouprightsIndex ON usergrouprights (usergroup_nr)
CREATE INDEX usergrouprights2Index ON usergrouprights (right_nr)
CREATE TABLE workgroups (workgroup_nr varchar(38) PRIMARY KEY, groupname VARCHAR(80), storniert DATETIME, icon INTEGER, description VARCHAR(255), lastchange datetime NULL, isdefault integer NULL DEFAULT 0)
CREATE TABLE workgroupusers (workgroupuser_nr varchar(38) PRIMARY KEY, user_nr varchar(38), workgroup_nr varchar(38), storniert DATETIME, lastchange datetime NULL)
CREATE INDEX workgroupusersuserIndex ON workgroupusers (user_nr)
CREATE INDEX wguuserworkgroupIndex ON workgroupusers (workgroup_nr)
CREATE INDEX projectclientsIndex ON projects (client_nr)
CREATE INDEX dpcIndex ON documentprojects (client_nr)
CREATE INDEX historytimes_nrIndex ON history (times_nr)
CREATE TABLE reportpresets (ReportPreset_Nr varchar(38) PRIMARY KEY, user_nr varchar(38), report_nr varchar(38), filename VARCHAR(80), presetname VARCHAR(80), presets LONGTEXT)
CREATE INDEX rightsstorniertIndex ON rights (storniert)
CREATE INDEX usergrouprightsstorniertIndex ON usergrouprights (storniert)
CREATE INDEX userusergroupsstorniertIndex ON userusergroups (storniert)
CREATE INDEX projectprogressstorniertIndex ON projectprogress (storniert)
CREATE INDEX templateslastchangeIndex ON templates (lastchange)
CREATE INDEX templategroupslastchangeIndex ON templategroups (lastchange)
CREATE INDEX projecttypeslastchangeIndex ON projecttypes (lastchange)
CREATE INDEX timeslastchangeIndex ON times (lastchange)
CREATE INDEX historylastchangeIndex ON history (lastchange)
CREATE INDEX todolastchangeIndex ON todo (lastchange)
CREATE INDEX projectprogresslastchangeIndex ON projectprogress (lastchange)
CREATE INDEX projectslastchangeIndex ON projects (lastchange)
CREATE INDEX clientslastchangeIndex ON clients (lastchange)
CREATE INDEX noteslastchangeIndex ON notes (lastchange)
CREATE INDEX contactslastchangeIndex ON contacts (lastchange)
CREATE INDEX userprojectslastchangeIndex ON userprojects (lastchange)
CREATE INDEX documentslastchangeIndex ON documents (lastchange)
CREATE INDEX documentprojectslastchangeIndex ON documentprojects (lastchange)
CREATE INDEX userslastchangeIndex ON users (lastchange)
CREATE INDEX rightslastchangeIndex ON rights (lastchange)
CREATE INDEX workgroupslastchangeIndex ON workgroups (lastchange)
CREATE INDEX workgroupuserslastchangeIndex ON workgroupusers (lastchange)
CREATE INDEX usergroupslastchangeIndex ON usergroups (lastchange)
CREATE INDEX usergrouprightslastchangeIndex ON usergrouprights (lastchange)
CREATE INDEX userusergroupslastchangeIndex ON userusergroups (lastchange)
CREATE TABLE syncdefs (syncdef_nr varchar(38) PRIMARY KEY, tablename VARCHAR(50), fieldnames LONGTEXT, lastchange DATETIME, order_id INTEGER)
CREATE TABLE syncclients (syncclient_nr varchar(38) PRIMARY KEY, clientdatabase_nr varchar(38), serverdatabase_nr varchar(38), user_nr varchar(38), date_created DATETIME, params LONGTEXT, IsActive INTEGER, LastSyncDate DATETIME, lastchange DATETIME, storniert DATETIME)
CREATE INDEX SyncClientsUserIndex ON syncclients (user_nr)
CREATE TABLE syncruns (syncrun_nr varchar(38) PRIMARY KEY, syncclient_nr varchar(38), serverrun_id INTEGER, serverdatabase_nr varchar(38), timestart DATETIME, timeend DATETIME, patchlevel INTEGER, appname VARCHAR(80), appversion VARCHAR(20), errors INTEGER, warnings INTEGER, syncmode INTEGER, outputfilename VARCHAR(255), heartbeat datetime NULL, earliestwritten datetime NULL, syncrangestart datetime NULL, syncrangeend datetime NULL)
CREATE INDEX SyncRunsServerIndex ON syncruns (serverdatabase_nr)
CREATE INDEX SyncRunsClientIndex ON syncruns (syncclient_nr)
CREATE INDEX SyncRunsTimeStartIndex ON syncruns (timestart)
CREATE INDEX SyncRunsTimeEndIndex ON syncruns (timeend)
CREATE TABLE syncitems (syncitem_nr varchar(38) PRIMARY KEY, syncclient_nr varchar(38), tablename VARCHAR(50), guid_nr varchar(38), lastchange DATETIME, server INTEGER, result INTEGER)
CREATE INDEX SyncItemsSyncClientIndex ON syncitems (syncclient_nr)
CREATE TABLE synclog (synclog_nr varchar(38) PRIMARY KEY, syncrun_nr varchar(38), tablename VARCHAR(50), guid_nr varchar(38), date_created DATETIME, user_nr varchar(38))
CREATE INDEX SyncLogUserIndex ON synclog (user_nr)
CREATE TABLE reports (report_nr varchar(38) PRIMARY KEY, reportname VARCHAR(80), description LONGTEXT, filename VARCHAR(255), securitylevel INTEGER, storniert DATETIME, lastchange DATETIME)
CREATE TABLE reportgroups (reportgroup_nr varchar(38) PRIMARY KEY, groupname VARCHAR(80), description LONGTEXT, storniert DATETIME, lastchange DATETIME)
CREATE TABLE reportreportgroups (reportreportgroup_nr varchar(38) PRIMARY KEY, report_nr varchar(38), reportgroup_nr varchar(38), visible INTEGER default 1, storniert DATETIME, lastchange DATETIME)
CREATE INDEX ReportReportGroupsIndex ON reportreportgroups (reportgroup_nr)
CREATE INDEX ReportReportGroups2Index ON reportreportgroups (report_nr)
CREATE TABLE reportworkgroups (reportworkgroup_nr varchar(38) PRIMARY KEY, report_nr varchar(38), workgroup_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE INDEX ReportWorkgroupsIndex ON reportworkgroups (Workgroup_Nr)
CREATE INDEX ReportWorkgroups2Index ON reportworkgroups (Report_Nr)
CREATE INDEX workgroupsisdefaultIndex ON workgroups (isdefault)
CREATE INDEX usergroupsisdefaultIndex ON usergroups (isdefault)
CREATE INDEX usersbillingunitIndex ON users (billingunit)
CREATE INDEX userspriceperbillingunitIndex ON users (priceperbillingunit)
CREATE INDEX projectsgetpricefromIndex ON projects (getpricefrom)
CREATE INDEX templatesgetpricefromIndex ON templates (getpricefrom)
CREATE TABLE itemunits (itemunit_nr varchar(38) PRIMARY KEY, itemunitname VARCHAR(80), shortcut VARCHAR(8), active INTEGER, date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE TABLE catalogitems (catalogitem_nr varchar(38) PRIMARY KEY, itemname VARCHAR(80), itemnumber INTEGER, comment LONGTEXT, vatpercentage DECIMAL(19,4), itemcategory_nr varchar(38), itemunit_nr varchar(38), accountable INTEGER, active INTEGER, price_payable MONEY, price_accountable MONEY, quantity DECIMAL(19,4), storniert DATETIME, lastchange DATETIME)
CREATE TABLE clientcategory (clientcategory_nr varchar(38) PRIMARY KEY, categoryname VARCHAR(80), comment LONGTEXT, active INTEGER, storniert DATETIME, lastchange DATETIME)
CREATE TABLE clientclientcategory (clientclientcategory_nr varchar(38) PRIMARY KEY, client_nr varchar(38), clientcategory_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE INDEX clientclientcategoryIndex ON clientclientcategory (clientcategory_nr)
CREATE TABLE clientselection (clientselection_nr varchar(38) PRIMARY KEY, selectionname VARCHAR(80), comment LONGTEXT, selectioncount INTEGER, selectionguids LONGTEXT, date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE TABLE documentfolders (documentfolder_nr varchar(38) PRIMARY KEY, foldername VARCHAR(80), comment LONGTEXT, parent_document_folder_nr varchar(38), date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE TABLE itemcategory (itemcategory_nr varchar(38) PRIMARY KEY, itemcategoryname VARCHAR(80), date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE TABLE reminders (reminder_nr varchar(38) PRIMARY KEY, tablename VARCHAR(50), user_nr varchar(38), guid_nr varchar(38), date_due DATETIME, state INTEGER, comment LONGTEXT, date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE INDEX RemindersIndex ON reminders (user_nr)
CREATE INDEX Reminders2Index ON reminders (tablename)
CREATE TABLE projectitems (projectitem_nr varchar(38) PRIMARY KEY, project_nr varchar(38), user_nr varchar(38), catalogitem_nr varchar(38), itemdate DATETIME, projectitemname VARCHAR(200), comment LONGTEXT, location VARCHAR(40), accountable INTEGER, quantity DECIMAL(19,4), price_accountable MONEY, price_payable MONEY, daterange_from DATETIME, daterange_till DATETIME, daterange_minutesneeded INTEGER, daterange_subprojects INTEGER, date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME, itemunit_nr varchar(38) NULL)
CREATE INDEX ProjectitemsIndex ON projectitems (user_nr)
CREATE INDEX Projectitems2Index ON projectitems (project_nr)
CREATE TABLE invoices (invoice_nr varchar(38) PRIMARY KEY, invoicedate DATETIME, invoicename VARCHAR(80), invoicenumber VARCHAR(20), invoicecomment LONGTEXT, date_due DATETIME, date_printed DATETIME, date_payed DATETIME, date_reminder DATETIME, client_nr varchar(38), project_nr varchar(38), total MONEY, vat MONEY, hasvat INTEGER, comment LONGTEXT, contact_nr varchar(38), shipping_contact_nr varchar(38), paymentterms VARCHAR(50), templatename VARCHAR(50), date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE INDEX InvoicesIndex ON invoices (client_nr)
CREATE TABLE invoiceitems (invoiceitem_nr varchar(38) PRIMARY KEY, itemdate DATETIME, itemtext VARCHAR(200), invoice_nr varchar(38), itemunit_nr varchar(38), projectitem_nr varchar(38), catalogitem_nr varchar(38), quantity DECIMAL(19,4), price MONEY, total MONEY, vat MONEY, vatpercentage DECIMAL(19,4), orderpos INTEGER, comment LONGTEXT, date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME, daterange_project_nr varchar(38) NULL, daterange_from datetime NULL, daterange_till datetime NULL, daterange_minutesneeded integer NULL, daterange_subprojects integer NULL, daterange_hidehours integer NULL DEFAULT 0)
CREATE INDEX InvoiceitemsIndex ON invoiceitems (invoice_nr)
CREATE INDEX clientsbillingunitIndex ON clients (billingunit)
CREATE INDEX clientspriceperbillingunitIndex ON clients (priceperbillingunit)
CREATE INDEX timestodoIndex ON times (todo_nr)
CREATE INDEX userspriceperbillingunitinternalIndex ON users (priceperbillingunitinternal)
CREATE TABLE textphrases (textphrase_nr varchar(38) PRIMARY KEY, shortcut VARCHAR(5), textphrase LONGTEXT, groupid INTEGER, active INTEGER, isglobal INTEGER, date_created DATETIME, creator_nr varchar(38), storniert DATETIME, lastchange DATETIME)
CREATE INDEX todotodocategory_nrIndex ON todo (todocategory_nr)
CREATE TABLE todocategory (todocategory_nr varchar(38) PRIMARY KEY, categoryname VARCHAR(80), comment VARCHAR(80), color INTEGER, active INTEGER, storniert DATETIME, lastchange DATETIME)
CREATE TABLE logbook (logbook_nr varchar(38) PRIMARY KEY, creator_nr varchar(38), date_created DATETIME, date_error_resolved DATETIME, storniert DATETIME, patchlevel INTEGER, appversion VARCHAR(20), computername VARCHAR(20), username VARCHAR(40), entrytype INTEGER, errorcode INTEGER, errorresolved INTEGER, logtext LONGTEXT, notificationobject INTEGER, notificationobject_nr varchar(38))
CREATE TABLE messaging (messaging_nr varchar(38) PRIMARY KEY, user_nr varchar(38), date_created DATETIME, date_done DATETIME, date_valid_till DATETIME, creator_nr varchar(38), messagetype INTEGER, command INTEGER, parameter LONGTEXT, notificationobject INTEGER, notificationobject_nr varchar(38), result INTEGER)
CREATE TABLE updatelog (updatelog_nr varchar(38) PRIMARY KEY, username VARCHAR(40), storniert DATETIME, date_created DATETIME, date_start DATETIME, date_end DATETIME, date_finished DATETIME, isrunning INTEGER, nologin INTEGER, active INTEGER, updatemode INTEGER, internetupdate INTEGER, oldpatchlevel INTEGER, newpatchlevel INTEGER, oldappversion VARCHAR(20), newappversion VARCHAR(20), document_nr varchar(38), command INTEGER, comment LONGTEXT, logbook LONGTEXT, sourcepath LONGTEXT, destpath LONGTEXT, result INTEGER)
CREATE INDEX timesusertilltimeIndex ON times (user_nr, tilltime)
CREATE UNIQUE INDEX InvoicesNumberIndex on invoices (invoicenumber) where storniert is null and invoicenumber <> ''
CREATE INDEX timesusersumsIndex ON times (user_nr, fromtime, project_nr, minutesneeded, storniert)
CREATE INDEX userprojectsuserprojectIndex ON userprojects (user_nr, project_nr)
CREATE INDEX timesfromtimeIndex ON times (fromtime)
CREATE INDEX timesitemdateIndex ON times (itemdate)
INSERT INTO "projects" ("project_nr","user_nr","subprojectorder","startdate","enddate","datestarted","datefinished","timeactivated","plattform","minutesneeded","minutesestimated","priority","progress","description","color","shortcut","addhistorymode","addhistorytext","billingunit","priceperbillingunit","state","storniert","projecttype_nr","parent_project_nr","progressmode","storniertvon_nr","creator_nr","date_created","notifyonprogressvalue","notifyonprogressrecepients","notifyonstatechangerecepients","projectname","flatrateprice","projectnumber","comment","client_nr","notifyonquickreportrecepients","notifyonprogresstext","notifyonquickreporttext","notifyonstatechangetext","visible","menuitem","progressquery","accountpartialbillingunit","submenu","notifyonprogress","notifyonstatechange","timeaccount","teamproject","notifyonquickreport","blinking","lastchange","getpricefrom","addtimestampmode","addtimestamptext","archived","accountmode","roundmode","noidlepause","fulltimestampthreshold","fulltimestampmode") VALUES ('{11111111-1111-1111-1111-111111111111}',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,60,0,NULL,?now,'{2326E200-89A4-4046-BDBB-B2043CA04E45}','{11111111-1111-1111-1111-111111111111}',NULL,NULL,NULL,NULL,NULL,NULL,NULL,'',0,NULL,NULL,'{11111111-1111-1111-1111-111111111111}',NULL,NULL,NULL,NULL,0,0,0,0,0,0,0,0,0,0,0,?utc,0,0,NULL,NULL,2,0,0,0,0)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{2326E200-89A4-4046-BDBB-B2043CA04E45}','< kein >',NULL,NULL,NULL,NULL,8,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{C38E5CA8-47F8-40A8-ABD4-5E33B28C151A}','Administration',NULL,NULL,NULL,NULL,137,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{01540C38-4EDE-4E2B-A5AA-FEE0B106B246}','Buchhaltung',NULL,NULL,NULL,NULL,49,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{2B242451-160F-4B8A-820D-FFA0D418A570}','Entwicklung',NULL,NULL,NULL,NULL,26,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{3DEA92B5-82E9-4486-AF8D-F63D194FC651}','Pause',NULL,NULL,NULL,NULL,192,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{44A42843-73E5-40E7-B436-E0D20069B8B7}','Telefon',NULL,NULL,NULL,NULL,23,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{5B58D4FC-F0B6-400B-B4F6-199742786747}','Kundengespräche',NULL,NULL,NULL,NULL,116,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{6DE3599F-6284-45FC-A9FA-A29F0EC35CE0}','E-Mail',NULL,NULL,NULL,NULL,18,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{6F97A3E0-7FB6-4386-BEA1-F1AACCD3C62F}','Test',NULL,NULL,NULL,NULL,147,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{7AC0554A-68B1-49E6-A457-92D44FB9D7B2}','Auslieferung',NULL,NULL,NULL,NULL,24,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{7D748293-25ED-4056-9FB6-EA726B5DC5C2}','Besprechung',NULL,NULL,NULL,NULL,17,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{8EEE05BB-23F6-43DB-A085-19D3F5BEF1F0}','Hilfestellung',NULL,NULL,NULL,NULL,150,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{8F6B57CF-FDE8-4A21-83A5-7B2BDE020643}','Support',NULL,NULL,NULL,NULL,129,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{93A3D54B-BE9A-44D9-A555-DB4897A271D9}','Marketing',NULL,NULL,NULL,NULL,76,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{96AB26F6-45BE-4F1B-B64D-D29926CC5F46}','Recherche',NULL,NULL,NULL,NULL,86,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{AA4AF054-CA7C-4D6C-883C-3F70E46B5066}','Projektierung',NULL,NULL,NULL,NULL,13,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{ACB4B8E7-91FC-4041-818D-5F89757F5FAC}','Hauptprojekt',NULL,NULL,NULL,NULL,44,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{ADE19986-03C6-418D-B7A8-A840966E53DE}','Beratung',NULL,NULL,NULL,NULL,156,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{DD38CAF2-9E01-4DA2-A4EB-457D53D2A2EF}','Design',NULL,NULL,NULL,NULL,27,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{EAEE2130-0365-4CB8-83FB-0C976DF50C7E}','Vertrieb',NULL,NULL,NULL,NULL,81,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{88FC0F93-3F6B-48B9-B45C-926CB22E2F2D}','Akquise',NULL,NULL,NULL,NULL,156,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{8A19357F-DFFA-4ECF-911C-D671AFF10A0F}','Fahrzeit',NULL,NULL,NULL,NULL,153,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{D9E5F2A3-DD69-4CCB-BD47-FC645D950CC8}','Konzeption',NULL,NULL,NULL,NULL,22,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{79C5640D-4ACA-4F9D-9A14-8498D3369C7F}','Service',NULL,NULL,NULL,NULL,129,?utc,NULL,1)
INSERT INTO "projecttypes" ("projecttype_nr","typename","storniert","storniertvon_nr","creator_nr","date_created","Icon","lastchange","description","active") VALUES ('{1EAA4DFE-98F5-4E0F-87D8-00EC467B1CFB}','Projektmanagement',NULL,NULL,NULL,NULL,58,?utc,NULL,1)
INSERT INTO "usergroups" ("usergroup_nr","groupname","storniert","description","lastchange","isdefault") VALUES ('{D57E371C-56A4-4EA4-8C6F-069A0C94F217}','Alle Rechte',NULL,'Alle verfügbaren Rechte',?utc,0)
INSERT INTO "usergroups" ("usergroup_nr","groupname","storniert","description","lastchange","isdefault") VALUES ('{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}','Basisrechte',NULL,'Minimale Rechte für Standardbenutzer',?utc,1)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8E71043A-90D4-441F-861F-88914BFCF9DC}','Mitarbeiter anlegen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8A8496EC-D645-4C02-961E-9C3615C4435E}','Mitarbeiter löschen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}','Mitarbeiter bearbeiten',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}','Mitarbeiter anzeigen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{558448F5-5B91-4D88-BE04-5BE96965A331}','Vorlage anlegen',2,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{BA5B2E31-8820-4372-BB4C-7973C2C5EFDF}','Vorlage löschen',2,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{7D5D814C-8C5F-408B-91E9-EE0D50103058}','Vorlage bearbeiten',2,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}','Projekttyp anlegen',3,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A71F6F7C-3F12-4DCF-9F10-9786F312227B}','Projekttyp löschen',3,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}','Projekttyp bearbeiten',3,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}','Projekt anlegen (Allgemein)',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{33F1480F-C719-4B2E-B0BA-D236B5F18099}','Projekt löschen',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{529C4168-02E3-416A-A780-1DFD32E205EF}','Projekt bearbeiten',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}','Projektliste drucken',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}','Projektstatus ändern',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A7668ECE-1613-4022-9A9C-0018AC108697}','Projekte aller Mitarbeiter sehen',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{509E215F-CE3B-40BE-9A21-9C5433B56F6C}','Statistik ansehen',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{6FB29001-9BFA-49FD-ADF8-83964DCA798F}','Historie anlegen',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{01BCA05A-2B01-4998-BF96-44F617B6FE07}','Historie löschen',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}','Historie bearbeiten',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{97454784-78A0-45E1-9337-8AB95575CBEE}','Historie ansehen',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{43AAED9C-AAC5-4468-868A-4B2A6059D1B7}','Historie anderer Mitarbeiter sehen',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}','Aufgaben anlegen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}','Aufgaben löschen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A4567FFD-A97F-45D0-BECC-D43F41DA884F}','Aufgaben bearbeiten',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{E5573A42-083E-4E4E-9ACA-2C1F97982384}','Aufgaben ansehen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{F7B986BC-D895-4AE2-8263-BE474081947A}','Konfiguration bearbeiten',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{9F36C910-E898-48F1-8394-0FD0E30939DE}','Konfiguration bearbeiten "SYSTEM"',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8B7AFA24-5663-45A9-ACDA-2B0898DBE6E3}','Konfiguration bearbeiten "ERWEITERT"',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{084168FD-9BE3-4138-B8CF-E8C984B9F658}','Preise sichtbar',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}','Mitarbeiterprojekte zuweisen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{49D76834-FEAC-4C90-96CB-2367EE07DAEA}','Projekt anlegen (Hauptprojekte)',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{1C2713CF-49D7-47DD-9640-107BC475D322}','Projekt anlegen (Unterprojekte)',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{B3190A36-63C7-4138-82E4-71CA5A22DB75}','Projektfortschritt ändern',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{BB731869-571D-4903-879C-A4F3EB2E60EE}','Statistik ansehen Tag',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}','Statistik ansehen Woche',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}','Statistik ansehen Monat',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{EF923F0B-7B81-4639-89AE-182FC2354071}','Statistik ansehen Jahr',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{860D9E51-AB62-4645-9143-F85780FE2761}','Statistik drucken',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{D196094B-6174-4D60-A298-2E65EFECFC51}','Statistik exportieren',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}','Dokumente anlegen',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{E616F2CA-8141-45A1-A831-E1F1A3368A8F}','Dokumente löschen',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{D40E1CB3-EF39-447C-AC39-C57903E91F0C}','Dokumente bearbeiten',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}','Dokumente lesen',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}','Dokumentenverwaltung öffnen',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A894C07D-2741-4709-9FBE-A256DFC8F11E}','Kunde anlegen',10,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}','Kunde bearbeiten',10,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{6454AEBD-656C-4E3E-A230-A1E41D594112}','Kunde löschen',10,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{1778839B-04CF-4CD6-B60D-4472D30A922A}','Arbeitsgruppe anlegen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{29F29149-E094-42A7-8780-AAF06D842F35}','Arbeitsgruppe löschen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A3357743-FB09-4C23-9AE3-2BDCB95985C8}','Arbeitsgruppe bearbeiten',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A88A99FD-BA13-4564-8C94-32FA05838451}','Arbeitsgruppen anzeigen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8E8B55ED-2E21-4C03-923D-ADF737765737}','Kunden ansehen',10,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}','Kundenverwaltung öffnen',10,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{3ACF3DDD-27B1-42FD-82A5-6BF984C4A0DD}','Updateprüfung im Internet erlauben',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{04C6A671-F96E-4401-878A-62181C3A1D22}','Updates im Netzwerk einspielen',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{56CD31B5-8016-41B4-9FBF-2CAC384840C7}','Rechtegruppe anlegen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{CA2BD12C-DD1C-4602-B24A-8D880F3AE631}','Rechtegruppe löschen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{E4E46CBF-D592-4A42-B63B-16E5C79C1722}','Rechtegruppe bearbeiten',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{FF499BC2-B0E7-4003-B1C4-4C7ADD863341}','Rechtegruppen anzeigen',1,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{2E62EC2D-F759-42F9-9EE1-E23C58DBDFD4}','Externe Reports drucken (KLReport)',5,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{87007CB1-302F-4505-9241-C16A685F6058}','Kundennotiz erstellen',11,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{071339B4-EE19-4C70-9A8B-DF280B0F4571}','Kundennotiz löschen',11,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{AFA8E00F-D449-4F42-A8B0-4B9592173460}','Kundennotizen bearbeiten',11,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{16B24BD3-6ED8-4CD0-9506-3814899C834E}','Kundenotizen anzeigen',11,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{F56D2CEC-E276-4D82-9220-5E126BED9863}','Rechnung anlegen',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{47E08F7B-3DEE-41B4-B275-705919828F34}','Rechnung löschen',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{E4B9FD1E-C1EF-4767-8E26-4D185210AD9C}','Rechnung bearbeiten',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{E0D7D63F-7E23-4493-BA22-742B7A39F839}','Rechnungen anzeigen',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{55E0DF89-BFBA-4A01-A50D-654E91D47892}','Rechnung drucken',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{1A4778B6-0AB9-41F1-83DD-98C4AA2658B1}','Rechnungs-PDF öffnen',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{C13751EA-F835-4DDF-ACCD-C829346A0FC0}','Rechnungsverwaltung öffnen',12,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8EE421EE-4802-4445-A4BF-BA4AD059E068}','Projektleistung anlegen',13,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{4524B3F9-7BFF-4561-BA16-77F889E7A2D4}','Projektleistung löschen',13,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}','Projektleistung bearbeiten',13,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{6F4CDD8E-3620-445A-8F89-E5582A75B693}','Projektleistungen anzeigen',13,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{6BB9538C-5631-48D5-A85B-E62340345F74}','Leistungskatalogseintrag erstellen',14,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{3BC43A39-9083-4158-B64C-FB15127702BC}','Leistungskatalogseintrag löschen',14,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{91E604EF-9766-453D-BD8B-1B091ED9961A}','Leistungskatalog bearbeiten',14,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}','Leistungskatalog anzeigen',14,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{311C2F32-D3C4-4E2F-8BD6-77EA19BD632B}','Kundenauswahl anlegen',15,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{0832ADB9-A6F8-410F-8650-6AD4943DA1F4}','Kundenauswahl löschen',15,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{13675A0F-A8D2-49E7-B99C-4323CE1FF94D}','Kundenauswahl anzeigen',15,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{6C7E6063-1121-4B96-8FA7-A18B8718C12B}','Textbaustein anlegen',16,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{88725461-0E70-4731-AC24-B32F16A3B8BA}','Textbaustein löschen',16,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{C9A59C70-9906-4D8C-8653-B0F24A935693}','Textbaustein bearbeiten',16,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}','Textbausteine anzeigen',16,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A02E7A1D-7590-4A87-9337-46B4EB130E87}','Daten importieren',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{5C12D380-E4BA-4354-8DB3-C527E5FD8308}','Daten exportieren',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{A9004838-EE23-43AE-B7CD-61AA84498B9C}','Projekte archivieren',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{27B5CB3F-DB12-49BF-AFF2-F3DE003D4582}','Projekte anderer Mitarbeiter löschen',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{3988DBFA-3F19-4C17-BCA6-5C07B83F4390}','Projektverantwortlichen zuweisen',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}','Projektreports per E-Mail senden',4,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{BF5EF980-405D-4E80-82E0-ADA560CF4588}','Historie anderer Mitarbeiter bearbeiten',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{20F6C897-65CC-4265-A635-2D0944D37EAA}','Historie anderer Mitarbeiter löschen',6,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{D4CC0818-C202-4946-B8BD-FCF4AF17DE0D}','Aufgabe an anderen Mitarbeiter senden',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}','Aufgaben im allgemeinen Aufgabenpool sehen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{FF458781-83B3-48EB-9E93-B6057BE6A808}','Aufgaben anderer Mitarbeiter sehen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{F6A37531-4358-47B8-A39D-5016D23046C8}','Aufgaben anderer Mitarbeiter bearbeiten',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{2B0A3D2E-C8D3-4779-87E4-97DED5D02907}','Aufgaben anderer Mitarbeiter löschen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{D3CD1C8E-1412-4716-867E-55CB1BFF8D07}','Aufgabenkategorie anlegen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}','Aufgabenkategorie löschen',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A}','Aufgabenkategorie bearbeiten',7,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{831AEEE5-7444-45F9-87B5-ED93142A685E}','Datensicherung anlegen',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{606FFA9D-525A-4CDD-BC11-E5B954DD1629}','Druckvorlagen ändern',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{516215F3-4E73-415F-BD26-C73F8DBF5C31}','Systemmeldungen erhalten',8,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8B882701-EC97-4805-AE33-B39F1378F8A5}','Dokumentverwaltungseinstellungen ändern',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{8D519971-A853-4EB6-8305-40AE0BD5D594}','Dokumentordner bearbeiten',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{E049C6BA-4688-419F-842E-6D0B0D7EF5BD}','Dokumentordner anlegen',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{65797719-8B27-440C-9DFC-4FDE7D1AFF3B}','Dokumentordner löschen',9,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}','Zeitstempel nachtragen',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}','Zeitstempel ansehen',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{C0065FAC-336C-4BC3-B332-0142E7CA2825}','Zeitstempel bearbeiten',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}','Zeitstempel löschen',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{B2494F86-DA10-4332-8075-4BDAE0FB89C0}','Zeitstempel bearbeiten (nur Kommentar)',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}','Zeiten anderer Mitarbeiter sehen',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{EC8B5999-0B3F-4977-A0D3-775F32B126EF}','Zeitstempel anderer Mitarbeiter ändern',17,NULL,?utc)
INSERT INTO "rights" ("right_nr","rightname","rightsgroup","storniert","lastchange") VALUES ('{C5BB8406-C60C-47AE-98AB-19E35C372FB3}','Zeitstempel anderer Mitarbeiter löschen',17,NULL,?utc)
INSERT INTO "clients" ("client_nr","storniertvon_nr","creator_nr","date_created","info","clientreference","clientid","storniert","active","lastchange","clientname","vatid","hasvat","relationstate","relationcomment","relationstatedate","keywords","billingunit","priceperbillingunit","userdefined1","userdefined2","userdefined3","userdefined4","userdefined5","userdefined6","userdefined7","userdefined8","userdefined9","userdefined10") VALUES ('{11111111-1111-1111-1111-111111111111}',NULL,NULL,NULL,NULL,NULL,NULL,?now,0,?utc,NULL,NULL,1,0,NULL,NULL,NULL,60,0,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8E71043A-90D4-441F-861F-88914BFCF9DC}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8A8496EC-D645-4C02-961E-9C3615C4435E}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{558448F5-5B91-4D88-BE04-5BE96965A331}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{BA5B2E31-8820-4372-BB4C-7973C2C5EFDF}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{7D5D814C-8C5F-408B-91E9-EE0D50103058}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A71F6F7C-3F12-4DCF-9F10-9786F312227B}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{33F1480F-C719-4B2E-B0BA-D236B5F18099}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{529C4168-02E3-416A-A780-1DFD32E205EF}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8C950C8C-45A5-4147-8BCE-88F3D30EC01F}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A7668ECE-1613-4022-9A9C-0018AC108697}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{509E215F-CE3B-40BE-9A21-9C5433B56F6C}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{6FB29001-9BFA-49FD-ADF8-83964DCA798F}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{01BCA05A-2B01-4998-BF96-44F617B6FE07}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{97454784-78A0-45E1-9337-8AB95575CBEE}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{43AAED9C-AAC5-4468-868A-4B2A6059D1B7}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A4567FFD-A97F-45D0-BECC-D43F41DA884F}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{E5573A42-083E-4E4E-9ACA-2C1F97982384}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{F7B986BC-D895-4AE2-8263-BE474081947A}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{9F36C910-E898-48F1-8394-0FD0E30939DE}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8B7AFA24-5663-45A9-ACDA-2B0898DBE6E3}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{084168FD-9BE3-4138-B8CF-E8C984B9F658}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{49D76834-FEAC-4C90-96CB-2367EE07DAEA}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{1C2713CF-49D7-47DD-9640-107BC475D322}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{B3190A36-63C7-4138-82E4-71CA5A22DB75}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{BB731869-571D-4903-879C-A4F3EB2E60EE}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{EF923F0B-7B81-4639-89AE-182FC2354071}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{860D9E51-AB62-4645-9143-F85780FE2761}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{D196094B-6174-4D60-A298-2E65EFECFC51}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{E616F2CA-8141-45A1-A831-E1F1A3368A8F}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{D40E1CB3-EF39-447C-AC39-C57903E91F0C}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A894C07D-2741-4709-9FBE-A256DFC8F11E}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{6454AEBD-656C-4E3E-A230-A1E41D594112}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{1778839B-04CF-4CD6-B60D-4472D30A922A}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{29F29149-E094-42A7-8780-AAF06D842F35}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A3357743-FB09-4C23-9AE3-2BDCB95985C8}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A88A99FD-BA13-4564-8C94-32FA05838451}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8E8B55ED-2E21-4C03-923D-ADF737765737}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{3ACF3DDD-27B1-42FD-82A5-6BF984C4A0DD}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{04C6A671-F96E-4401-878A-62181C3A1D22}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{56CD31B5-8016-41B4-9FBF-2CAC384840C7}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{CA2BD12C-DD1C-4602-B24A-8D880F3AE631}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{E4E46CBF-D592-4A42-B63B-16E5C79C1722}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{FF499BC2-B0E7-4003-B1C4-4C7ADD863341}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{2E62EC2D-F759-42F9-9EE1-E23C58DBDFD4}','{D57E371C-56A4-4EA4-8C6F-069A0C94F217}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{33F1480F-C719-4B2E-B0BA-D236B5F18099}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{529C4168-02E3-416A-A780-1DFD32E205EF}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{B3190A36-63C7-4138-82E4-71CA5A22DB75}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{C0065FAC-336C-4BC3-B332-0142E7CA2825}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{6FB29001-9BFA-49FD-ADF8-83964DCA798F}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{01BCA05A-2B01-4998-BF96-44F617B6FE07}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{97454784-78A0-45E1-9337-8AB95575CBEE}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A4567FFD-A97F-45D0-BECC-D43F41DA884F}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{D4CC0818-C202-4946-B8BD-FCF4AF17DE0D}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{F7B986BC-D895-4AE2-8263-BE474081947A}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{509E215F-CE3B-40BE-9A21-9C5433B56F6C}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{860D9E51-AB62-4645-9143-F85780FE2761}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{D40E1CB3-EF39-447C-AC39-C57903E91F0C}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{E616F2CA-8141-45A1-A831-E1F1A3368A8F}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{A894C07D-2741-4709-9FBE-A256DFC8F11E}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{6454AEBD-656C-4E3E-A230-A1E41D594112}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8E8B55ED-2E21-4C03-923D-ADF737765737}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{49D76834-FEAC-4C90-96CB-2367EE07DAEA}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{1C2713CF-49D7-47DD-9640-107BC475D322}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{8EE421EE-4802-4445-A4BF-BA4AD059E068}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{4524B3F9-7BFF-4561-BA16-77F889E7A2D4}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{6F4CDD8E-3620-445A-8F89-E5582A75B693}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{311C2F32-D3C4-4E2F-8BD6-77EA19BD632B}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{0832ADB9-A6F8-410F-8650-6AD4943DA1F4}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{13675A0F-A8D2-49E7-B99C-4323CE1FF94D}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{87007CB1-302F-4505-9241-C16A685F6058}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{071339B4-EE19-4C70-9A8B-DF280B0F4571}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{AFA8E00F-D449-4F42-A8B0-4B9592173460}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{16B24BD3-6ED8-4CD0-9506-3814899C834E}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{6C7E6063-1121-4B96-8FA7-A18B8718C12B}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{88725461-0E70-4731-AC24-B32F16A3B8BA}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{C9A59C70-9906-4D8C-8653-B0F24A935693}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{E0D7D63F-7E23-4493-BA22-742B7A39F839}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "usergrouprights" ("usergroupright_nr","right_nr","usergroup_nr","storniert","lastchange") VALUES (?guid,'{C13751EA-F835-4DDF-ACCD-C829346A0FC0}','{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}',NULL,?utc)
INSERT INTO "reportgroups" ("reportgroup_nr","groupname","description","storniert","lastchange") VALUES ('{53909961-65A0-459C-84B6-7CAD160F9ED4}','Allgemein',NULL,NULL,?utc)
INSERT INTO "reportgroups" ("reportgroup_nr","groupname","description","storniert","lastchange") VALUES ('{38C2A8D3-E5F3-4F12-8412-196A4DE73E80}','Projekte',NULL,NULL,?utc)
INSERT INTO "reportgroups" ("reportgroup_nr","groupname","description","storniert","lastchange") VALUES ('{947C3554-920C-4EE5-821F-0A5EF64476D5}','Benutzer',NULL,NULL,?utc)
INSERT INTO "reportgroups" ("reportgroup_nr","groupname","description","storniert","lastchange") VALUES ('{121A6A1D-D29D-48E9-9101-A4117512C032}','Aufgaben',NULL,NULL,?utc)
INSERT INTO "reportgroups" ("reportgroup_nr","groupname","description","storniert","lastchange") VALUES ('{98CD5DDD-FCF6-4ED3-B685-E276993B60AB}','Historie',NULL,NULL,?utc)
INSERT INTO "reportgroups" ("reportgroup_nr","groupname","description","storniert","lastchange") VALUES ('{67A2CD2D-5B3E-4C93-BD5D-102E69D1EB60}','Kosten',NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{11111111-1111-1111-1111-111111111111}','Keine','',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{00486995-FF3F-4BE2-8825-F28362A7EFF0}','Kilometer','km',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{49602D9E-447C-4AD7-BE4A-9639F5C8CCD4}','Meilen','mi',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{194A12FC-A93C-4F52-B550-D778ED9C02C8}','Stunden','Std.',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{8D949B17-80BF-4C1D-93CC-628B13D9A76F}','Stück','Stk.',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{58C75C45-F520-472D-B2A1-0E0920EBACFA}','Liter','Ltr.',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{37075C63-57F4-428C-98BF-0AF57D2CAABD}','Mannstunde','MS',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{F8880073-AC21-4105-BA2D-EE8CA878E237}','Manntag','MT',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{06A0600C-8E0F-420C-BA9D-D58B6C14704B}','Mannwoche','MW',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{6B69E71A-BCAF-4B2F-A9FA-7130BD27B75B}','Mannmonat','MM',1,NULL,NULL,NULL,?utc)
INSERT INTO "itemunits" ("itemunit_nr","itemunitname","shortcut","active","date_created","creator_nr","storniert","lastchange") VALUES ('{3AF95BF7-9DF5-41F8-BB8E-9AC981363C31}','Mannjahr','MJ',1,NULL,NULL,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES ('{11111111-1111-1111-1111-111111111111}','Freie Leistung',0,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES ('{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}','ABRECHNUNGSZEITRAUM',1,'',-1,NULL,'{194A12FC-A93C-4F52-B550-D778ED9C02C8}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES (?guid,'Fahrtkosten',2,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES (?guid,'Servicepauschale',3,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES (?guid,'Bearbeitungsgebühr',4,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES (?guid,'Spesenpauschale',5,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES (?guid,'Materialkosten',6,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES ('{DEF3E035-482C-4034-96F0-DE760BCCAC6D}','Tagessatz',7,'',-1,NULL,'{F8880073-AC21-4105-BA2D-EE8CA878E237}',1,1,0,0,1,NULL,?utc)
INSERT INTO "catalogitems" ("catalogitem_nr","itemname","itemnumber","comment","vatpercentage","itemcategory_nr","itemunit_nr","accountable","active","price_payable","price_accountable","quantity","storniert","lastchange") VALUES ('{E54D1902-77EE-4194-A794-3EA2795810EC}','PROJEKTPAUSCHALPREIS',1,'',-1,NULL,'{11111111-1111-1111-1111-111111111111}',1,1,0,0,1,NULL,?utc)
INSERT INTO "documentfolders" ("documentfolder_nr","foldername","comment","parent_document_folder_nr","date_created","creator_nr","storniert","lastchange") VALUES ('{11111111-1111-1111-1111-111111111111}','Allgemein',NULL,NULL,NULL,NULL,NULL,?utc)
INSERT INTO "documentfolders" ("documentfolder_nr","foldername","comment","parent_document_folder_nr","date_created","creator_nr","storniert","lastchange") VALUES ('{26FAD0CB-B65C-440F-906B-284DD9F62208}','Rechnungen',NULL,NULL,NULL,NULL,NULL,?utc)
INSERT INTO "documentfolders" ("documentfolder_nr","foldername","comment","parent_document_folder_nr","date_created","creator_nr","storniert","lastchange") VALUES ('{BDEBA3E1-D5A3-4EAF-A697-D1BE8D0D58CA}','Briefwechsel',NULL,NULL,NULL,NULL,NULL,?utc)
INSERT INTO "documentfolders" ("documentfolder_nr","foldername","comment","parent_document_folder_nr","date_created","creator_nr","storniert","lastchange") VALUES ('{F182E89D-F710-40D2-912D-677172F2A05C}','Informationen',NULL,NULL,NULL,NULL,NULL,?utc)
INSERT INTO "documentfolders" ("documentfolder_nr","foldername","comment","parent_document_folder_nr","date_created","creator_nr","storniert","lastchange") VALUES ('{2A292E51-E674-4B7E-A4D3-E4182C3EA574}','Dokumente',NULL,NULL,NULL,NULL,NULL,?utc)
INSERT INTO "documentfolders" ("documentfolder_nr","foldername","comment","parent_document_folder_nr","date_created","creator_nr","storniert","lastchange") VALUES ('{E569A260-651F-44AC-AD8B-50BC316FB123}','Verträge',NULL,NULL,NULL,NULL,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{11111111-1111-1111-1111-111111111111}','< keine >',NULL,536870911,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{52084A3F-EB70-4F76-B80C-F6EA584A15C3}','Eingang',NULL,5426431,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{CF8787E0-1A06-4859-B730-87C26A9B938F}','Idee',NULL,14327414,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{BA9FC322-C4CE-4337-8240-69F247206B2B}','Erledigen im Büro',NULL,5962239,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{7EF19DF3-2934-4CA5-96CC-205EE8BE5130}','Erledigen Zuhause',NULL,8311431,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{C71AC341-148E-44C2-ADDD-393CCFA12FA7}','Erledigen Unterwegs',NULL,13794454,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{0B1E6014-0F1D-4864-BFEA-C178DA2987BA}','Vielleicht/Irgendwann',NULL,5871860,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{3D1BE912-F794-45EF-87AB-1C5449B7400C}','Warte auf',NULL,15034479,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{6828AA00-FE61-4913-9929-866DCF702FCB}','Telefon',NULL,16341759,1,NULL,?utc)
INSERT INTO "todocategory" ("todocategory_nr","categoryname","comment","color","active","storniert","lastchange") VALUES ('{F3001038-6067-4836-8FC5-386065D99073}','Daueraufgabe',NULL,7789214,1,NULL,?utc)
