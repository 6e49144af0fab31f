/*
 * Exercises frmURLs, the domain dialog that merges a shared domain list file with a project's URL
 * collection. The fixture writes that file at frmURLs::DomainListFile(), builds the collection
 * with addSite, opens the dialog, and reads the tree back with a leading + for each ticked item.
 * The tests cover how the list is merged and sorted, which typed or edited domains are refused and
 * with which message, and what OK writes to the file and returns as the collection. They also
 * check that every accepted domain survives a clsProject save and reload of its site list
 * unchanged.
 */
#include "projectdialogs/frmURLs.h"
#include "DialogFixture.h"
#include "projects/clsProject.h"
#include "support/ListFieldNames.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
class DomainManagerTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Each test gets a fresh collection. open() hands this same pointer to the dialog, which
        // lets CancelAndTheCloseBoxWriteNothing check that Cancel returns it untouched.
        sites = std::make_shared<URLCollection>();
    }
    // Keys each site by its URL text, the same keying the dialog's returned collection shows, for
    // example c.com=c.com.
    void addSite(const QString& url, int16_t competitor) {
        auto site = std::make_shared<clsURL>();
        site->setURL(url);
        site->setIsCompetitor(competitor);
        sites->Add(site, url);
    }
    void writeDomainList(const QByteArray& text) { tree.writeFile(frmURLs::DomainListFile(), text); }
    QByteArray domainList() const { return tree.readFile(frmURLs::DomainListFile()); }
    void open() {
        dialog.setURLCollection(sites);
        dialog.show();
    }
    // Item texts with a "+" for each ticked one, in list order.
    QStringList shown() const {
        QStringList items;
        auto* list = control<QTreeWidget>(dialog, "lvwURLs");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            items.append(
                (list->topLevelItem(i)->checkState(0) == Qt::Checked ? QStringLiteral("+") : QString()) +
                list->topLevelItem(i)->text(0));
        return items;
    }
    void type(const QString& text) { control<QLineEdit>(dialog, "txtURLs")->setText(text); }
    // Renders each entry as key=URL/IsCompetitor so keys, texts and flags compare in one list. For
    // example, an own site c.com gives c.com=c.com/0.
    static QStringList urls(const URLCollection& collection) {
        QStringList result;
        for (const auto& entry : collection.entries())
            result.append(entry.key + QLatin1Char('=') + entry.value->URL() + QLatin1Char('/') +
                          QString::number(entry.value->IsCompetitor()));
        return result;
    }

    // The sites as a project saves them to its site list and loads them again.
    QStringList readBack(const URLCollectionPtr& chosen) {
        // SaveSettings fails without the Ranking.vdb template in the program folder, so any
        // content is written there first.
        tree.writeFile(tree.programFolder() + QStringLiteral("/Ranking.vdb"), "template");
        const QString id = QStringLiteral("CCCC0000CCCC0000CCCC0000CCCC0000");
        // A fixed hexadecimal ID lets the second clsProject find the folder the first one saved
        // into.
        clsProject saved;
        saved.setID(id);
        saved.setName(QStringLiteral("Sites"));
        saved.setURLs(chosen);
        EXPECT_TRUE(saved.SaveSettings());
        clsProject loaded;
        loaded.setID(id);
        loaded.GetSettings();
        return urls(*loaded.URLs());
    }
    // "text=text/0" for every table name that can be a project's site.
    static QStringList storableSites() {
        // Only entries of kListFieldNames flagged storable are expected back, each as an own site
        // keyed by its own text. The list is sorted without case so it matches sortedNoCase on the
        // loaded result.
        QStringList expected;
        for (const ListFieldName& name : kListFieldNames)
            if (name.storable)
                expected.append(QString::fromLatin1(name.text) + QStringLiteral("=") +
                                QString::fromLatin1(name.text) + QStringLiteral("/0"));
        expected.sort(Qt::CaseInsensitive);
        return expected;
    }
    static QStringList sortedNoCase(QStringList list) {
        list.sort(Qt::CaseInsensitive);
        return list;
    }

    URLCollectionPtr sites;
    frmURLs dialog;
};
} // namespace

TEST_F(DomainManagerTest, TicksTheOwnSitesAndAddsThoseMissingFromTheSharedList) {
    // The file holds a repeated b.com, an empty line, and Example.com with blanks and a capital.
    // The expected list shows that blanks are trimmed and the empty line and repeat are dropped.
    // Example.com matches the own site example.com without case and keeps the file's spelling, and
    // the own site new.org is added ticked. The competitor rival.com stays unticked, and the whole
    // list is sorted without case. cmdAdd is disabled while the text box is empty.
    writeDomainList("b.com\r\n\r\n Example.com \r\nrival.com\r\nb.com\r\n");
    addSite(QStringLiteral("example.com"), 0);
    addSite(QStringLiteral("rival.com"), 1);
    addSite(QStringLiteral("new.org"), 0);
    open();
    EXPECT_EQ(shown(), (QStringList{"b.com", "+Example.com", "+new.org", "rival.com"}));
    EXPECT_FALSE(control<QPushButton>(dialog, "cmdAdd")->isEnabled());
}

TEST_F(DomainManagerTest, TypedDomainsAreCheckedBeforeTheyJoin) {
    writeDomainList("b.com\r\n");
    open();
    // Cases run in order on one dialog, so accepted domains accumulate. An accepted domain raises
    // no message and clears the box. The #|# cases are refused because #|# separates fields in a
    // project's site file: containing it, or ending in #| (even before a trailing blank), is
    // refused, while starting with |# is accepted. A known domain is found despite scheme or case,
    // and its message quotes the text without the scheme but with any blanks. An https address is
    // stored without its scheme.
    const struct {
        const char* typed;
        const char* message; // "" when added
        const char* title;
    } cases[] = {
        {"nodot", "Invalid URL.", "Domain Manager"},
        {"a..com", "Invalid URL.", "Domain Manager"},
        // What the site list could not give back says what is wrong with it.
        {"rival.com#|#x.com", "Invalid URL. It contains \"#|#\".", "Domain Manager"},
        {"rival.com#|", "Invalid URL. It ends with \"#|\".", "Domain Manager"},
        {"rival.com#| ", "Invalid URL. It ends with \"#|\".", "Domain Manager"},
        {"|#rival.com", "", ""},
        {"x.y://host", "Invalid URL, please check your URL and try again.", "URL"},
        {"HTTP://B.COM", "The website 'B.COM' has already been in the list. Please enter another website",
         "Checking the Entry"},
        {" b.com ", "The website ' b.com ' has already been in the list. Please enter another website",
         "Checking the Entry"},
        {"https://shop.example.com/path", "", ""},
    };
    for (const auto& c : cases) {
        tree.fakeUi.clear();
        type(QString::fromUtf8(c.typed));
        click(dialog, "cmdAdd");
        if (*c.message == 0) {
            EXPECT_TRUE(messages().isEmpty()) << c.typed;
            EXPECT_EQ(control<QLineEdit>(dialog, "txtURLs")->text(), QString());
            continue;
        }
        ASSERT_EQ(messages().size(), 1) << c.typed;
        EXPECT_EQ(messages()[0], QString::fromUtf8(c.message));
        EXPECT_EQ(lastTitle(), QString::fromUtf8(c.title));
    }
    // New entries are ticked and sorted without case; the | of |#rival.com sorts after letters.
    EXPECT_EQ(shown(), (QStringList{"b.com", "+shop.example.com/path", "+|#rival.com"}));
}

TEST_F(DomainManagerTest, OKWritesTheListAndReturnsTheTickedDomainsAsOwnSites) {
    // c.com is in both the file and the collection, while the competitor rival.com is only in the
    // collection. The expected list shows that competitors are not merged in, so rival.com is
    // absent and is missing from the returned collection as well.
    writeDomainList("b.com\r\nc.com\r\n");
    addSite(QStringLiteral("c.com"), 0);
    addSite(QStringLiteral("rival.com"), 1);
    open();
    type(QStringLiteral("a.com"));
    click(dialog, "cmdAdd");
    auto* list = control<QTreeWidget>(dialog, "lvwURLs");
    list->topLevelItem(1)->setSelected(true); // b.com
    // The queued Yes answers the confirmation box cmdDelete shows. After the delete the first
    // remaining item becomes selected.
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbYes);
    click(dialog, "cmdDelete");
    EXPECT_EQ(shown(), (QStringList{"+a.com", "+c.com"}));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());

    click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_FALSE(dialog.isVisible());
    // Each domain is written with CRLF, followed by one more CRLF, so an empty list leaves a lone
    // CRLF, as AnEmptyListIsSavedAsOneEmptyLine shows.
    EXPECT_EQ(domainList(), QByteArray("a.com\r\nc.com\r\n\r\n"));
    EXPECT_EQ(urls(*dialog.URLCollection()), (QStringList{"a.com=a.com/0", "c.com=c.com/0"}));
}

TEST_F(DomainManagerTest, TextLeftInTheBoxIsOfferedBeforeSaving) {
    // Text left in the box makes OK ask whether to add it. Yes adds it and keeps the dialog open.
    // No shows a second message saying the domain was not added, with two blanks around it, and
    // then closes, saving the list without it.
    writeDomainList("b.com\r\n");
    open();
    type(QStringLiteral("d.com"));
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbYes);
    click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.isVisible()); // added, the dialog stays
    EXPECT_EQ(shown(), (QStringList{"b.com", "+d.com"}));

    type(QStringLiteral("e.com"));
    tree.fakeUi.clear();
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbNo);
    click(dialog, "cmdOK");
    EXPECT_EQ(messages(), (QStringList{"Do you want to add the URL you just typed to the list below?",
                                       "The URL  e.com  cannot be added to the list"}));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(domainList(), QByteArray("b.com\r\nd.com\r\n\r\n"));
}

TEST_F(DomainManagerTest, CancelAndTheCloseBoxWriteNothing) {
    // Cancel writes no domain file and returns the very pointer given to setURLCollection. A
    // dialog never given a collection can still be closed and reports Cancelled.
    open();
    type(QStringLiteral("a.com"));
    click(dialog, "cmdAdd");
    click(dialog, "cmdCancel");
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_EQ(domainList(), QByteArray());
    EXPECT_EQ(dialog.URLCollection(), sites);

    frmURLs closed;
    closed.show();
    closed.close();
    EXPECT_TRUE(closed.Cancelled());
}

TEST_F(DomainManagerTest, AnEmptyListIsSavedAsOneEmptyLine) {
    // With no file and no sites, OK still writes one CRLF and returns an empty collection.
    open();
    click(dialog, "cmdOK");
    EXPECT_EQ(domainList(), QByteArray("\r\n"));
    EXPECT_EQ(dialog.URLCollection()->Count(), 0);
}

TEST_F(DomainManagerTest, AnEntryEditedIntoNoSiteGetsItsTextBack) {
    writeDomainList("a.com\r\nbad#|#entry.com\r\n");
    addSite(QStringLiteral("a.com"), 0);
    open();
    // A line of the shared list that could never be stored as a site is not offered.
    EXPECT_EQ(shown(), (QStringList{"+a.com"}));
    // An edit the site file could not store puts the previous text back and shows the reason once.
    // A valid edit is taken silently, and OK then returns the edited text as the only site.
    auto* item = control<QTreeWidget>(dialog, "lvwURLs")->topLevelItem(0);
    item->setText(0, QStringLiteral("a.com#|#b.com"));
    EXPECT_EQ(item->text(0), QStringLiteral("a.com"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Invalid URL. It contains \"#|#\".")});
    item->setText(0, QStringLiteral("b.com"));
    EXPECT_EQ(messages().size(), 1);
    click(dialog, "cmdOK");
    EXPECT_EQ(urls(*dialog.URLCollection()), QStringList{QStringLiteral("b.com=b.com/0")});
}

// Every name in kListFieldNames goes through the three ways a site can enter: typed with a
// trailing blank, edited into a tree item, and read from a shared file. Storable names must be
// accepted silently, and the others refused with "Invalid URL. It " followed by the name's fault
// text. Each way must load back exactly storableSites().
TEST_F(DomainManagerTest, EverySiteChosenHereReadsBackUnchangedFromTheProjectsSiteList) {
    // Typed (with the blank a user may leave behind, which the list drops on saving).
    open();
    for (const ListFieldName& name : kListFieldNames) {
        tree.fakeUi.clear();
        type(QString::fromLatin1(name.text) + QStringLiteral(" "));
        click(dialog, "cmdAdd");
        EXPECT_EQ(messages(), name.storable ? QStringList()
                                            : QStringList{QStringLiteral("Invalid URL. It ") +
                                                          QString::fromLatin1(name.fault) + QLatin1Char('.')})
            << name.text;
    }
    // Emptying the box before OK avoids the question about adding leftover text.
    type(QString());
    click(dialog, "cmdOK");
    EXPECT_EQ(sortedNoCase(readBack(dialog.URLCollection())), storableSites());

    // Edited in place, and offered from the shared list the dialog has just written.
    writeDomainList("e.com\r\n");
    frmURLs edited;
    edited.setURLCollection(std::make_shared<URLCollection>());
    edited.show();
    auto* list = control<QTreeWidget>(edited, "lvwURLs");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    for (const ListFieldName& name : kListFieldNames) {
        tree.fakeUi.clear();
        QTreeWidgetItem* item = list->topLevelItem(0);
        const QString before = item->text(0);
        item->setText(0, QString::fromLatin1(name.text));
        EXPECT_EQ(item->text(0), name.storable ? QString::fromLatin1(name.text) : before) << name.text;
        EXPECT_EQ(messages().size(), name.storable ? 0 : 1) << name.text;
    }

    // A shared list left by another version or edited by hand.
    QByteArray shared;
    for (const ListFieldName& name : kListFieldNames)
        shared += QByteArray(name.text) + "\r\n";
    writeDomainList(shared);
    frmURLs offered;
    offered.setURLCollection(std::make_shared<URLCollection>());
    offered.show();
    auto* offeredList = control<QTreeWidget>(offered, "lvwURLs");
    // Lines of the file come unticked unless they match an own site, so each is ticked for OK to
    // return it. Lines that could not be stored never appear in the list at all.
    for (int i = 0; i < offeredList->topLevelItemCount(); ++i)
        offeredList->topLevelItem(i)->setCheckState(0, Qt::Checked);
    click(offered, "cmdOK");
    EXPECT_EQ(sortedNoCase(readBack(offered.URLCollection())), storableSites());
}
