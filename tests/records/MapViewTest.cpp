// The map view: the page the program builds and the scripts it runs, shown
// as a local list of markers. Addresses and info texts reach the markers
// as typed, "<br>" breaks an info line, scripts of any other shape fail
// without running, and no page refers to anything beyond this machine.
#include "records/FormClientManager.h"
#include "records/FormContactEdit.h"
#include "records/uWBGoogleMaps.h"
#include "trees/dzKLTreeClients.h"

#include "rtl/SysUtils.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kl;

namespace {

class MapViewOpenedUrls : public QObject {
    Q_OBJECT
public:
    MapViewOpenedUrls()
    {
        for (const char* S : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(S), this, "Open");
    }
    ~MapViewOpenedUrls() override
    {
        for (const char* S : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(S));
        MapSearchAddressHook = nullptr;
    }
    QStringList Urls;
public slots:
    void Open(const QUrl& Url) { Urls << Url.toString(); }
};

struct MapView : testing::Test {
    QWidget Host;
    TWBGoogleMaps Map{&Host};
    QStringList Addresses() const
    {
        QStringList L;
        for (const TMapMarker& M : Map.Markers())
            L << M.Address;
        return L;
    }
};

const char* const Awkward[] = {
    "Hauptstr. 1,53111 Bonn",
    "\"Haus am See\" 3,10115 Berlin",
    "C:\\Weg\\7,\\\\Server",
    "Zeile 1\r\nZeile 2\nZeile 3",
    "'); alert(\"x\"); //",
    "</script><script>alert(1)</script>",
    "Tab\there \u2028 und \u00e4\u00f6\u00fc\u00df",
};

} // namespace

TEST_F(MapView, AddressesReachTheMarkersAsTyped)
{
    for (const char* A : Awkward) {
        const QString Address = QString::fromUtf8(A);
        SCOPED_TRACE(A);
        // In the page's first call, and in the contact's script afterwards.
        Map.LoadDefaultGoogleMapsDocument(Address, QStringLiteral("Titel"), QStringLiteral("DE"));
        ASSERT_TRUE(Map.LoadedGoogleMaps());
        EXPECT_EQ(Addresses(), QStringList{Address});
        EXPECT_EQ(Map.Center(), Address);
        Map.ExecJS(TfrmClientmanager::ContactMarkerScript(Address, Address));
        ASSERT_EQ(Map.Markers().size(), 1);
        EXPECT_EQ(Map.Markers()[0].Address, Address);
        EXPECT_EQ(Map.Markers()[0].Title, Address);
        EXPECT_EQ(Map.List()->item(0)->toolTip(), Address);
    }
}

TEST_F(MapView, SelectionScriptPlacesOneMarkerPerCallAndClearOverlaysRemovesThem)
{
    Map.LoadDefaultGoogleMapsDocument(QString(), QString(), QStringLiteral("DE"));
    // An empty address: a page with its map on the default place, without an info text.
    EXPECT_TRUE(Map.MapExists());
    ASSERT_EQ(Addresses(), QStringList{QStringLiteral("berlin")});
    EXPECT_TRUE(Map.Markers()[0].Title.isEmpty());
    EXPECT_TRUE(Map.Markers()[0].Jump);
    EXPECT_EQ(Map.Center(), QStringLiteral("berlin"));
    Map.ExecJS(QStringLiteral("clearOverlays();"));
    EXPECT_TRUE(Map.Markers().isEmpty());
    const QString Script = QStringLiteral(" latlngbounds = new google.maps.LatLngBounds();\r\n\r\nshowAddress(")
                           + ScriptStringLiteral(QStringLiteral("A-Str. 1,Bonn")) + QStringLiteral(", false);\r\nshowAddress(")
                           + ScriptStringLiteral(QStringLiteral("B-Str. 2,Köln")) + QStringLiteral(", false);\r\nshowAddress(")
                           + ScriptStringLiteral(QStringLiteral("C-Str. 3,Aachen")) + QStringLiteral(", false);");
    Map.ExecJS(Script);
    EXPECT_EQ(Addresses(), (QStringList{"A-Str. 1,Bonn", "B-Str. 2,Köln", "C-Str. 3,Aachen"}));
    EXPECT_EQ(Map.List()->count(), 3);
    EXPECT_EQ(Map.Center(), QStringLiteral("berlin"));  // fitted around them, no jump
    Map.ExecJS(QStringLiteral("clearOverlays();"));
    EXPECT_TRUE(Map.Markers().isEmpty());
    EXPECT_EQ(Map.List()->count(), 0);
}

TEST_F(MapView, InfoTextBreaksAtBrAndKeepsDataAsText)
{
    const QString Info = TfrmClientmanager::ContactMarkerInfo(QStringLiteral("Müller & <Söhne>"),
                                                              QStringLiteral("Eva \"E\" Müller"), QString());
    EXPECT_EQ(Info, QStringLiteral("Müller &amp; &lt;Söhne&gt;<br>Eva &quot;E&quot; Müller"));
    EXPECT_EQ(MapInfoLines(Info), (QStringList{"Müller & <Söhne>", "Eva \"E\" Müller"}));
    // A contact named as the client adds no line; a description does.
    EXPECT_EQ(TfrmClientmanager::ContactMarkerInfo(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("Zentrale")),
              QStringLiteral("A<br>Zentrale"));
    // Markup in data stays text: a "<br>" typed by the user is no break.
    EXPECT_EQ(MapInfoLines(MapInfoEscape(QStringLiteral("a<br>b"))), QStringList{"a<br>b"});

    Map.LoadDefaultGoogleMapsDocument(QStringLiteral("Weg 1,Bonn"), Info, QStringLiteral("DE"));
    ASSERT_EQ(Map.List()->count(), 1);
    EXPECT_EQ(Map.List()->item(0)->text(), QStringLiteral("Weg 1,Bonn\nMüller & <Söhne>\nEva \"E\" Müller"));
}

TEST_F(MapView, ScriptsOfAnotherShapeFailAndRunNothing)
{
    Map.LoadDefaultGoogleMapsDocument(QStringLiteral("Weg 1,Bonn"), QString(), QStringLiteral("DE"));
    const char* const Scripts[] = {
        "alert(1);",
        "window.open(\"https://example.org\");",
        "clearOverlays(); document.write(\"x\");",
        "showAddress(\"a\", true",
        "showAddress('a', true);",
        "showAddress(\"a\" + x, true);",
        "showAddress(\"a\", 1);",
        "showAddress(\"a\\u12\", true);",
        "if (map) { clearOverlays();",
        "if (typeof map != \"object\") { clearOverlays(); }",
        "map = new google.maps.Geocoder();",
        "/* open",
    };
    for (const char* S : Scripts) {
        SCOPED_TRACE(S);
        EXPECT_THROW(Map.ExecJS(QString::fromUtf8(S)), Exception);
        EXPECT_EQ(Addresses(), QStringList{"Weg 1,Bonn"});
    }
    // Without a loaded page nothing happens; a page without a map knows no
    // showAddress.
    QWidget Other;
    TWBGoogleMaps Empty(&Other);
    EXPECT_NO_THROW(Empty.ExecJS(QStringLiteral("alert(1);")));
    Empty.LoadHTML(QStringLiteral("<html><body>nichts</body></html>"));
    EXPECT_FALSE(Empty.MapExists());
    EXPECT_THROW(Empty.ExecJS(QStringLiteral("showAddress(\"a\", true);")), Exception);
    EXPECT_NO_THROW(Empty.ExecJS(TfrmClientmanager::ContactMarkerScript(QStringLiteral("a"), QStringLiteral("b"))));
    EXPECT_TRUE(Empty.Markers().isEmpty());
}

TEST_F(MapView, NothingReachesBeyondThisMachine)
{
    MapViewOpenedUrls Opened;
    Map.LoadDefaultGoogleMapsDocument(QStringLiteral("Weg 1,Bonn"), QStringLiteral("Titel"), QStringLiteral("DE"));
    // The page loads no script and names no address outside.
    EXPECT_FALSE(Map.Document().contains(QStringLiteral("src=")));
    EXPECT_FALSE(Map.Document().contains(QStringLiteral("http://")));
    EXPECT_FALSE(Map.Document().contains(QStringLiteral("https://")));
    // A marker opens the search page only with an https search address.
    EXPECT_TRUE(Map.MarkerURL(0).isEmpty());
    EXPECT_FALSE(Map.OpenMarker(0));
    MapSearchAddressHook = [] { return QStringLiteral("http://maps.example.org/search"); };
    EXPECT_FALSE(Map.OpenMarker(0));
    MapSearchAddressHook = [] { return QStringLiteral("https://maps.example.org/search"); };
    EXPECT_TRUE(Map.OpenMarker(0));
    EXPECT_FALSE(Map.OpenMarker(1));
    ASSERT_EQ(Opened.Urls.size(), 1);
    EXPECT_TRUE(Opened.Urls[0].startsWith(QStringLiteral("https://maps.example.org/search?q=Weg")));
}

#include "MapViewTest.moc"
