#include "PlintLink.h"

#include "toolkit/ToyProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
#if defined(__linux__)
// Where JUCE keeps the file behind a named inter-process lock on this system.
juce::File lockFileNamed(const juce::String& name)
{
    const juce::File tmp("/var/tmp");
    return (tmp.isDirectory() ? tmp : juce::File("/tmp")).getChildFile(name);
}

#endif

// One instance: its parameters and its link, sharing the fixture's file.
struct Peer
{
    explicit Peer(const juce::File& file, const juce::String& name = "Nimbel Zentrel") : link(name, file)
    {
        link.setParameters(toy.key, toy.scale, toy.link);
    }
    nztest::LinkedToy toy;
    bv::PlintLink link;
};

class LinkTest : public ::testing::Test
{
protected:
    LinkTest()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("nz-link-test-" + juce::Uuid().toString())),
          file(folder.getChildFile("Nimbel Techno").getChildFile("Link.xml"))
    {
    }
    ~LinkTest() override
    {
        folder.deleteRecursively();
#if defined(__linux__)
        // JUCE leaves a lock's file behind, and this test's lock is named after its own scratch file.
        lockFileNamed(bv::PlintLink("Cleanup", file).getLockName()).deleteFile();
#endif
    }

    std::unique_ptr<juce::XmlElement> readFile() const
    {
        return juce::parseXML(file.loadFileAsString());
    }

    static juce::XmlElement* memberWithId(juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildWithTagNameIterator("Member"))
            if (child->getStringAttribute("id") == id)
                return child;
        return nullptr;
    }

    // A publisher from another process, last seen ageMs ago.
    void writeForeignPublisher(int key, int scale, juce::int64 ageMs, const juce::String& id = "0123456789ab")
    {
        const auto now = juce::Time::currentTimeMillis();
        juce::XmlElement root("PlintLink");
        root.setAttribute("key", key);
        root.setAttribute("scale", scale);
        root.setAttribute("stamp", juce::String(now - ageMs));
        root.setAttribute("from", id);
        auto* member = root.createNewChildElement("Member");
        member->setAttribute("id", id);
        member->setAttribute("name", "Sibling");
        member->setAttribute("linked", 1);
        member->setAttribute("seen", juce::String(now - ageMs));
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(root.writeTo(file));
    }

    const juce::File folder;
    const juce::File file;
};

#if defined(__linux__)
// Holds a link's lock the way another process would: an open-file-description lock conflicts with
// JUCE's record lock even inside this process.
struct ForeignLockHolder
{
    explicit ForeignLockHolder(const juce::String& name)
    {
        lockFile = lockFileNamed(name);
        lockFile.create();
        fd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    }
    ~ForeignLockHolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    juce::File lockFile;
    int fd = -1;
    bool held = false;
};
#endif

TEST_F(LinkTest, DefaultFileIsInTheMakersApplicationDataFolder)
{
    const auto expected = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Nimbel Techno/Link.xml");
    EXPECT_EQ(bv::PlintLink::defaultFile(), expected);
}

TEST_F(LinkTest, KeyChangeReachesTheOtherInstanceAndDoesNotBounceBack)
{
    Peer a(file), b(file, "Sibling");
    a.link.update(false);
    b.link.update(false);
    EXPECT_EQ(a.link.instanceId.length(), 12);
    EXPECT_TRUE(a.link.instanceId.containsOnly("0123456789abcdef"));
    EXPECT_NE(a.link.instanceId, b.link.instanceId);

    a.toy.setKey(3);
    a.toy.setScale(1);
    a.link.update(false);
    const auto published = readFile();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->getIntAttribute("key"), 3);
    EXPECT_EQ(published->getIntAttribute("scale"), 1);
    EXPECT_EQ(published->getStringAttribute("from"), a.link.instanceId);

    b.link.update(false);
    EXPECT_EQ(b.toy.keyIndex(), 3);
    EXPECT_EQ(b.toy.scaleIndex(), 1);
    EXPECT_EQ(b.link.fileKey, 3);
    EXPECT_EQ(b.link.fileScale, 1);

    for (int i = 0; i < 3; ++i)
    {
        a.link.update(false);
        b.link.update(false);
    }
    const auto later = readFile();
    EXPECT_EQ(later->getStringAttribute("from"), a.link.instanceId) << "the adopter never publishes it back";
    EXPECT_EQ(later->getStringAttribute("stamp"), published->getStringAttribute("stamp"));

    // Each sees the other, never itself.
    ASSERT_EQ(b.link.members.size(), 1u);
    EXPECT_EQ(b.link.members[0].name, "Nimbel Zentrel");
    EXPECT_TRUE(b.link.members[0].linked);
    ASSERT_EQ(a.link.members.size(), 1u);
    EXPECT_EQ(a.link.members[0].name, "Sibling");

    // A change made in the adopter travels the other way just as well.
    b.toy.setKey(0);
    b.link.update(false);
    a.link.update(false);
    EXPECT_EQ(a.toy.keyIndex(), 0);
}

TEST_F(LinkTest, SwitchedOffInstanceStaysPutAndIgnoresWhatWasPublishedMeanwhile)
{
    Peer a(file), b(file);
    b.toy.setLink(false);
    a.link.update(false);
    b.link.update(false);

    a.toy.setKey(5);
    a.link.update(false);
    b.link.update(false);
    EXPECT_EQ(b.toy.keyIndex(), 9);
    const auto root = readFile();
    const auto* listed = memberWithId(*root, b.link.instanceId);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->getStringAttribute("linked"), "0");

    // Its own change is not published either.
    b.toy.setKey(1);
    b.link.update(false);
    EXPECT_EQ(readFile()->getIntAttribute("key"), 5);

    b.toy.setLink(true);
    b.link.update(false);
    EXPECT_EQ(b.toy.keyIndex(), 1) << "the change made while it was off is not taken over";

    a.toy.setKey(7);
    a.link.update(false);
    b.link.update(false);
    EXPECT_EQ(b.toy.keyIndex(), 7) << "changes published afterwards reach it";
}

TEST_F(LinkTest, FollowsOnlyAPublisherSeenWithinFiveSeconds)
{
    {
        // Killed six seconds ago: its key stays in the file but nobody follows it, and its entry goes.
        writeForeignPublisher(2, 3, 6000);
        Peer late(file);
        late.link.update(false);
        EXPECT_EQ(late.toy.keyIndex(), 9);
        EXPECT_EQ(late.toy.scaleIndex(), 0);
        EXPECT_EQ(late.link.fileKey, 2);
        EXPECT_EQ(late.link.fileScale, 3);
        EXPECT_TRUE(late.link.members.empty());
        const auto root = readFile();
        EXPECT_EQ(memberWithId(*root, "0123456789ab"), nullptr);
        EXPECT_EQ(root->getIntAttribute("key"), 2);
    }
    {
        // Alive: a fresh instance adopts at its first pass.
        writeForeignPublisher(2, 3, 1000);
        Peer fresh(file);
        fresh.link.update(false);
        EXPECT_EQ(fresh.toy.keyIndex(), 2);
        EXPECT_EQ(fresh.toy.scaleIndex(), 3);
        ASSERT_EQ(fresh.link.members.size(), 1u);
        EXPECT_EQ(fresh.link.members[0].name, "Sibling");
    }
    {
        // A time far ahead of the clock can only be damage; it must not keep a ghost alive for ever.
        writeForeignPublisher(4, 1, -3600 * 1000);
        Peer wary(file);
        wary.link.update(false);
        EXPECT_EQ(wary.toy.keyIndex(), 9);
        EXPECT_TRUE(wary.link.members.empty());
    }
}

TEST_F(LinkTest, OutOfRangeValuesAreClamped)
{
    struct Case
    {
        int key, scale, wantKey, wantScale;
    };
    for (const auto c : {Case{15, 9, 11, 4}, Case{-4, -1, 0, 0}})
    {
        writeForeignPublisher(c.key, c.scale, 500);
        Peer peer(file);
        peer.link.update(false);
        EXPECT_EQ(peer.toy.keyIndex(), c.wantKey) << c.key;
        EXPECT_EQ(peer.toy.scaleIndex(), c.wantScale) << c.scale;
        EXPECT_EQ(peer.link.fileKey, c.wantKey);
        EXPECT_EQ(peer.link.fileScale, c.wantScale);
    }

    // Digits beyond any integer saturate rather than wrap around.
    writeForeignPublisher(0, 0, 500);
    auto root = readFile();
    root->setAttribute("key", "99999999999999999999999999");
    root->setAttribute("scale", "-99999999999999999999999999");
    ASSERT_TRUE(root->writeTo(file));
    Peer peer(file);
    peer.link.update(false);
    EXPECT_EQ(peer.toy.keyIndex(), 11);
    EXPECT_EQ(peer.toy.scaleIndex(), 0);
}

TEST_F(LinkTest, DamagedOrForeignFileIsReplaced)
{
    const auto dtd = folder.getChildFile("secret.dtd");
    ASSERT_TRUE(folder.createDirectory() && dtd.replaceWithText("<!ENTITY s \"SECRET\">"));
    const char* const contents[] = {
        "",
        "not xml at all \x01\x02\xff",
        "<?xml version=\"1.0\"?><PlintLink key=\"3\"><Member id=",
        "<?xml version=\"1.0\"?><Presets><Member id=\"x\"/></Presets>",
        "<?xml version=\"1.0\"?><plintlink key=\"3\"/>",
    };
    for (const auto* text : contents)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithData(text, std::strlen(text)));
        Peer peer(file);
        peer.link.update(false);
        const auto root = readFile();
        ASSERT_NE(root, nullptr) << text;
        EXPECT_EQ(root->getTagName(), "PlintLink");
        EXPECT_FALSE(root->hasAttribute("key")) << text;
        EXPECT_EQ(root->getNumChildElements(), 1);
        EXPECT_NE(memberWithId(*root, peer.link.instanceId), nullptr);
        EXPECT_EQ(peer.link.fileKey, -1);
        EXPECT_EQ(peer.toy.keyIndex(), 9);
    }

    // Far too large to be ours, however well formed.
    const auto huge =
        "<PlintLink key=\"3\"><!--" + juce::String::repeatedString("x", 1100000) + "--></PlintLink>";
    ASSERT_TRUE(file.replaceWithText(huge));
    {
        Peer peer(file);
        peer.link.update(false);
        EXPECT_EQ(peer.link.fileKey, -1);
    }
    EXPECT_LT(file.getSize(), 1000);

    // A document may not reach other files through an external DTD (nor hang on one like /dev/zero).
    const auto hostile = "<?xml version=\"1.0\"?><!DOCTYPE PlintLink SYSTEM \"" + dtd.getFullPathName() +
                         "\"><PlintLink from=\"&s;\"/>";
    ASSERT_TRUE(file.replaceWithText(hostile));
    const auto followed = juce::parseXML(file);
    ASSERT_NE(followed, nullptr);
    ASSERT_EQ(followed->getStringAttribute("from"), "SECRET") << "a parser reading from the file follows it";
    {
        Peer peer(file);
        peer.link.update(false);
    }
    EXPECT_FALSE(file.loadFileAsString().contains("SECRET"));

    // A folder where the file should be: the pass survives and tries again next time.
    file.deleteFile();
    ASSERT_TRUE(file.getChildFile("keep").create());
    {
        Peer peer(file);
        peer.link.update(false);
        EXPECT_TRUE(peer.link.members.empty());
    }
    EXPECT_TRUE(file.isDirectory());
}

// Any process of this user can write the file: nothing in it may crash the host, fill its memory or
// stall the pass.
TEST_F(LinkTest, HostileFilesAreReplacedWithoutHarm)
{
    std::string deepText = "<PlintLink key=\"3\">";
    for (int i = 0; i < 330000; ++i)
        deepText += "<a>";
    const juce::String deep(deepText);
    ASSERT_LT(deep.length(), 1 << 20) << "small enough to be read, so its depth is what is refused";
    const auto laughs =
        juce::String("<?xml version=\"1.0\"?><!DOCTYPE PlintLink [") +
        "<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">" +
        "<!ENTITY c \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY d \"xxxxxxxxxxxxxxxxxxxxxxxxxxxx\">" +
        "]><PlintLink key=\"3\" from=\"&a;\"><Member id=\"&a;\" seen=\"&a;\"/></PlintLink>";
    juce::MemoryBlock junk(65536);
    juce::Random(5).fillBitsRandomly(junk.getData(), junk.getSize());
    const char* const badUtf8 = "<PlintLink key=\"3\" from=\"\x80\xff\"/>";

    struct Case
    {
        const char* what;
        std::function<bool()> write;
    };
    const std::vector<Case> cases
    {
        {"330,000 nested elements", [&] { return file.replaceWithText(deep); }},
            {"nested entities", [&] { return file.replaceWithText(laughs); }},
            {"binary junk", [&] { return file.replaceWithData(junk.getData(), junk.getSize()); }},
            {"invalid UTF-8", [&] { return file.replaceWithData(badUtf8, std::strlen(badUtf8)); }},
#if defined(__linux__)
            // Sparse, so the test costs no disk; the pass reads no more than its cap of it.
            {"a 3 GiB file", [&]
             {
                 return file.replaceWithText("<PlintLink key=\"3\">") &&
                        ::truncate(file.getFullPathName().toRawUTF8(), 3LL << 30) == 0;
             }},
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(file.getParentDirectory().createDirectory() && c.write());
        Peer peer(file);
        peer.link.update(false);
        const auto root = readFile();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getTagName(), "PlintLink");
        EXPECT_FALSE(root->hasAttribute("key"));
        EXPECT_EQ(root->getNumChildElements(), 1);
        EXPECT_NE(memberWithId(*root, peer.link.instanceId), nullptr);
        EXPECT_EQ(peer.link.fileKey, -1);
        EXPECT_EQ(peer.toy.keyIndex(), 9);
        EXPECT_LT(file.getSize(), 1000);
    }
}

TEST_F(LinkTest, APeerHoldingTheLockNeverStallsThePass)
{
    Peer peer(file);
    EXPECT_EQ(bv::PlintLink("Shared").getLockName(), "PlintAudioLink");
    EXPECT_NE(peer.link.getLockName(), "PlintAudioLink") << "a private file never blocks the shared one";
    EXPECT_EQ(bv::PlintLink("Same file", file).getLockName(), peer.link.getLockName());
#if defined(__linux__)
    {
        ForeignLockHolder holder(peer.link.getLockName());
        ASSERT_TRUE(holder.held);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        peer.link.update(false);
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_FALSE(file.exists()) << "the pass was skipped, not run without the lock";
        // A few milliseconds by design; the bound only tells a skip from a wait of a second or more.
        EXPECT_LT(waitedMs, 250.0);
    }
#endif
    peer.link.update(false);
    const auto root = readFile();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(memberWithId(*root, peer.link.instanceId), nullptr) << "the next pass runs as usual";
}

// An owner that ticks anyway (an open editor) drives the passes; each pushes the own timer back, so
// it fires only when they stop, or soon to retry a pass that found the lock busy.
TEST_F(LinkTest, OwnerPassesPushTheOwnTimerBackAndABusyLockIsRetriedSoon)
{
    Peer peer(file);
    EXPECT_EQ(peer.link.getTimerInterval(), bv::PlintLink::kPassMs);
    peer.link.ownerPass();
    const auto root = readFile();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(memberWithId(*root, peer.link.instanceId), nullptr);
    EXPECT_EQ(peer.link.getTimerInterval(), bv::PlintLink::kOwnerWatchMs);
    static_assert(bv::PlintLink::kOwnerWatchMs > bv::PlintLink::kPassMs);
#if defined(__linux__)
    {
        ForeignLockHolder holder(peer.link.getLockName());
        ASSERT_TRUE(holder.held);
        peer.link.ownerPass();
        EXPECT_GE(peer.link.getTimerInterval(), bv::PlintLink::kRetryMs);
        EXPECT_LT(peer.link.getTimerInterval(), 2 * bv::PlintLink::kRetryMs);
    }
    // The retry is the own timer's: it runs the pass and goes back to the usual period.
    peer.link.timerCallback();
    EXPECT_EQ(peer.link.getTimerInterval(), bv::PlintLink::kPassMs);
#endif
    peer.link.shutDown();
    peer.link.ownerPass();
    EXPECT_FALSE(peer.link.isTimerRunning()) << "a link shut down runs no pass";
}

TEST_F(LinkTest, FileIsRecreatedAfterDeletionAndLeftCleanlyOnDestruction)
{
    auto a = std::make_unique<Peer>(file);
    Peer b(file);
    a->toy.setKey(4);
    a->link.update(false);
    b.link.update(false);
    ASSERT_TRUE(file.deleteFile());

    a->link.update(false);
    auto root = readFile();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->hasAttribute("key"));
    EXPECT_FALSE(root->hasAttribute("scale"));
    EXPECT_FALSE(root->hasAttribute("stamp"));
    EXPECT_FALSE(root->hasAttribute("from"));
    EXPECT_EQ(a->link.fileKey, -1);
    b.link.update(false);
    EXPECT_EQ(readFile()->getNumChildElements(), 2);

    // Written in JUCE's default text format, members listed with their attributes in order.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    root = readFile();
    const auto* own = memberWithId(*root, b.link.instanceId);
    ASSERT_NE(own, nullptr);
    const juce::StringArray order{"id", "name", "linked", "seen"};
    ASSERT_EQ(own->getNumAttributes(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(own->getAttributeName(i), order[i]);

    const auto aId = a->link.instanceId;
    a.reset();
    root = readFile();
    EXPECT_EQ(memberWithId(*root, aId), nullptr) << "a destroyed instance takes itself off the list";
    EXPECT_NE(memberWithId(*root, b.link.instanceId), nullptr);
}

#if defined(__linux__)
// Leaving is never tried again, so a peer's pass that holds the lock just then is waited out.
TEST_F(LinkTest, LeavingWaitsOutAPeersPass)
{
    auto leaving = std::make_unique<Peer>(file);
    Peer staying(file);
    leaving->link.update(false);
    staying.link.update(false);
    const auto id = leaving->link.instanceId;
    {
        auto peerPass = std::make_unique<ForeignLockHolder>(staying.link.getLockName());
        ASSERT_TRUE(peerPass->held);
        std::thread peer(
            [&peerPass]
            {
                juce::Thread::sleep(30); // ten times the wait of an ordinary pass
                peerPass.reset();
            });
        leaving.reset();
        peer.join();
    }
    const auto root = readFile();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(memberWithId(*root, id), nullptr) << "a destroyed instance takes itself off the list";
    EXPECT_NE(memberWithId(*root, staying.link.instanceId), nullptr);
}
#endif

TEST_F(LinkTest, InstanceWithoutParametersIsListedButNeverLinked)
{
    writeForeignPublisher(2, 3, 500);
    bv::PlintLink bare("Bare", file);
    bare.update(false);
    const auto root = readFile();
    const auto* own = memberWithId(*root, bare.instanceId);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getStringAttribute("linked"), "0");
    EXPECT_EQ(bare.fileKey, 2);
}

// An idle pass reads the file but leaves it alone: only news (a publication, a switch, a new or pruned
// entry) or a due sign of life rewrites it, and the sign of life comes well within the live window.
TEST_F(LinkTest, APassRewritesTheFileOnlyWithNewsOrADueSignOfLife)
{
    static_assert(bv::PlintLink::kBeatMs + 2 * bv::PlintLink::kPassMs < bv::PlintLink::kLiveMs);
    constexpr juce::int64 t = 1000000000000;
    // The file as the passes leave it: each pass reads it afresh and writes back only when it says so.
    juce::String stored = "<PlintLink><Member id=\"0123456789ab\" name=\"Sibling\" linked=\"1\" seen=\"" +
                          juce::String(t + 1000) + "\"/></PlintLink>";
    Peer peer(file);
    const auto pass = [&](bool leaving, juce::int64 at)
    {
        const auto root = bv::PlintLink::parseDocument(stored.toRawUTF8(), stored.getNumBytesAsUTF8());
        const bool writes = peer.link.updateDocument(*root, leaving, at);
        if (writes)
            stored = root->toString();
        return writes;
    };
    struct Step
    {
        const char* what;
        std::function<void()> before;
        juce::int64 at;
        bool writes;
    };
    const std::vector<Step> steps = {
        {"first pass: not listed yet", [] {}, t, true},
        {"nothing new", [] {}, t + 500, false},
        {"still nothing new", [] {}, t + 1999, false},
        {"sign of life due", [] {}, t + 2000, true},
        {"nothing new after it", [] {}, t + 2500, false},
        {"switched off", [&] { peer.toy.setLink(false); }, t + 3000, true},
        {"off, a key change is not news", [&] { peer.toy.setKey(4); }, t + 3500, false},
        {"switched on", [&] { peer.toy.setLink(true); }, t + 4000, true},
        {"a key change is published", [&] { peer.toy.setKey(6); }, t + 4500, true},
        {"nothing new", [] {}, t + 5000, false},
        {"the sibling's entry has gone stale", [] {}, t + 6001, true},
        {"clock set back: its time lies ahead", [] {}, t - 60000, true},
        {"nothing new", [] {}, t - 59500, false},
    };
    for (const auto& step : steps)
    {
        step.before();
        EXPECT_EQ(pass(false, step.at), step.writes) << step.what;
    }
    auto root = juce::parseXML(stored);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getIntAttribute("key", -1), 6);
    EXPECT_EQ(memberWithId(*root, "0123456789ab"), nullptr);
    EXPECT_NE(memberWithId(*root, peer.link.instanceId), nullptr);
    EXPECT_TRUE(pass(true, t - 59000)) << "leaving";
    root = juce::parseXML(stored);
    EXPECT_EQ(memberWithId(*root, peer.link.instanceId), nullptr);

    // Through the file: an idle pass leaves the bytes as they are (a rewrite would bring back the CR LF
    // line ends taken out here), news rewrites them.
    Peer a(file);
    a.link.update(false);
    const auto bare = file.loadFileAsString().replace("\r\n", "\n");
    ASSERT_TRUE(file.replaceWithData(bare.toRawUTF8(), bare.getNumBytesAsUTF8()));
    a.link.update(false);
    EXPECT_EQ(file.loadFileAsString(), bare);
    a.toy.setKey(2);
    a.link.update(false);
    EXPECT_TRUE(file.loadFileAsString().contains("\r\n"));
    EXPECT_EQ(readFile()->getIntAttribute("key", -1), 2);
}

#if defined(__linux__)
// A settled file that still bears the stamp it was read with is not read again; a change is always
// seen, even one that keeps the size and puts back the time of the last write to the nanosecond
// (only the inode or the change time then tell).
TEST_F(LinkTest, APassReadsTheFileAgainOnlyOnceItChanged)
{
    const auto path = file.getFullPathName();
    const auto settle = [] { juce::Thread::sleep(static_cast<int>(bv::PlintLink::kSettledMs) + 50); };
    writeForeignPublisher(2, 3, 0);
    Peer peer(file);
    peer.link.update(false); // takes key 2 over and lists itself
    ASSERT_EQ(peer.link.fileKey, 2);
    settle();
    peer.link.update(false);
    const int reads = peer.link.getFileReads();
    peer.link.update(false);
    EXPECT_EQ(peer.link.getFileReads(), reads) << "an unchanged file was read again";

    struct Case
    {
        const char* what;
        int key;
        std::function<bool(const std::string&)> write;
    };
    const std::vector<Case> cases{
        {"a peer's rename", 5,
         [&](const std::string& bytes) { return file.replaceWithData(bytes.data(), bytes.size()); }},
        {"a write in place", 7,
         [&](const std::string& bytes)
         {
             const int fd = ::open(path.toRawUTF8(), O_WRONLY);
             const bool wrote =
                 fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
             return ::close(fd) == 0 && wrote;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        struct stat was = {};
        ASSERT_EQ(::stat(path.toRawUTF8(), &was), 0);
        auto bytes = file.loadFileAsString().toStdString();
        const auto at = bytes.find(" key=\"");
        ASSERT_NE(at, std::string::npos);
        bytes[at + 6] = static_cast<char>('0' + c.key); // the same size
        ASSERT_TRUE(c.write(bytes));
        const timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.toRawUTF8(), times, 0), 0);
        struct stat now = {};
        ASSERT_EQ(::stat(path.toRawUTF8(), &now), 0);
        ASSERT_EQ(now.st_size, was.st_size);
        ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        settle();
        peer.link.update(false);
        EXPECT_EQ(peer.link.fileKey, c.key) << "the pass kept to the file as it was";
    }
}
#endif

// The halves of a pass the file's bytes go through, as the fuzzer drives them: the time is the one
// given, and the file is never touched.
TEST_F(LinkTest, APassInMemoryKeepsToTheGivenTimeAndLeavesTheFileAlone)
{
    constexpr juce::int64 t = 1000000000000;
    const std::string text = "<PlintLink key=\"2\" scale=\"3\" stamp=\"" + std::to_string(t - 1000) +
                             "\" from=\"0123456789ab\"><Member id=\"0123456789ab\" name=\"Sibling\" "
                             "linked=\"1\" seen=\"" +
                             std::to_string(t - 1000) + "\"/></PlintLink>";
    {
        Peer alive(file);
        const auto root = bv::PlintLink::parseDocument(text.data(), text.size());
        alive.link.updateDocument(*root, false, t);
        EXPECT_EQ(alive.toy.keyIndex(), 2);
        EXPECT_EQ(alive.toy.scaleIndex(), 3);
        ASSERT_EQ(alive.link.members.size(), 1u);
        EXPECT_NE(memberWithId(*root, alive.link.instanceId), nullptr);
        alive.link.updateDocument(*root, true, t + 500);
        EXPECT_EQ(memberWithId(*root, alive.link.instanceId), nullptr);
    }
    {
        // Six seconds later the same publisher is gone.
        Peer late(file);
        const auto root = bv::PlintLink::parseDocument(text.data(), text.size());
        late.link.updateDocument(*root, false, t + 6000);
        EXPECT_EQ(late.toy.keyIndex(), 9);
        EXPECT_TRUE(late.link.members.empty());
        EXPECT_EQ(memberWithId(*root, "0123456789ab"), nullptr);
    }
    EXPECT_FALSE(file.exists());

    const std::string foreign = "<Presets key=\"3\"/>";
    const std::string huge = "<PlintLink key=\"3\"><!--" + std::string(1100000, 'x') + "--></PlintLink>";
    for (const auto& bytes : {foreign, huge, std::string("<PlintLink key=")})
    {
        const auto root = bv::PlintLink::parseDocument(bytes.data(), bytes.size());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getTagName(), "PlintLink");
        EXPECT_EQ(root->getNumAttributes(), 0);
    }
}

TEST(LinkHelpers, ScaleNamesAndChoiceMovesAreThoseOfAUserEdit)
{
    EXPECT_EQ(bv::PlintLink::scaleName(0), "Minor");
    EXPECT_EQ(bv::PlintLink::scaleName(3), "Major Pent");
    EXPECT_EQ(bv::PlintLink::scaleName(4), "Chromatic");
    EXPECT_EQ(bv::PlintLink::scaleName(5), "");
    EXPECT_EQ(bv::PlintLink::scaleName(-1), "");

    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++changes; }
        void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends) += 1; }
        int changes = 0, begins = 0, ends = 0;
    } seen;
    nztest::LinkedToy toy;
    toy.key->addListener(&seen);
    bv::PlintLink::setChoice(toy.key, 9);
    EXPECT_EQ(seen.changes, 0) << "already there: untouched";
    bv::PlintLink::setChoice(toy.key, 2);
    EXPECT_EQ(toy.keyIndex(), 2);
    EXPECT_EQ(seen.changes, 1);
    EXPECT_EQ(seen.begins, 1);
    EXPECT_EQ(seen.ends, 1);
    bv::PlintLink::setChoice(nullptr, 2);
    toy.key->removeListener(&seen);
}
} // namespace
