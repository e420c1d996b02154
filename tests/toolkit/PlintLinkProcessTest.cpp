// Two real processes, each running a full instrument instance, share one link file. The test binary
// starts itself twice as the peers; HOME points at a scratch folder so no real user folder is touched.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
constexpr const char* kPeerDirVar = "NZ_LINK_PEER_DIR";
constexpr const char* kPeerRoleVar = "NZ_LINK_PEER_ROLE";

juce::String environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String(value) : juce::String();
}

// Peer side: one instance that takes commands ("key 3", "link 0", "quit") from a file the test writes
// and reports its key, scale and link switch in another. Skipped unless started by the test below.
TEST(PlintLinkPeer, Serve)
{
    const auto dirText = environment(kPeerDirVar);
    if (dirText.isEmpty())
        GTEST_SKIP() << "only runs as a peer of the two-process link test";
    const juce::File dir(dirText);
    const auto role = environment(kPeerRoleVar);
    const auto commandFile = dir.getChildFile(role + ".cmd");
    const auto stateFile = dir.getChildFile(role + ".state");

    HalvexAudioProcessor processor;
    auto& params = processor.parameters;
    const auto indexOf = [&](const char* id)
    { return juce::roundToInt(params.getRawParameterValue(id)->load()); };

    int done = 0;
    bool quit = false;
    juce::String lastReport;
    // Never outlive a test that died without saying goodbye.
    const auto deadline = juce::Time::getMillisecondCounter() + 90000;
    while (!quit && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

        juce::StringArray lines;
        lines.addLines(commandFile.loadFileAsString());
        lines.removeEmptyStrings();
        for (; done < lines.size(); ++done)
        {
            const auto words = juce::StringArray::fromTokens(lines[done], false);
            if (words[0] == "quit")
                quit = true;
            else if (auto* param = params.getParameter(words[0]))
            {
                param->beginChangeGesture();
                param->setValueNotifyingHost(
                    param->convertTo0to1(static_cast<float>(words[1].getIntValue())));
                param->endChangeGesture();
            }
        }

        juce::StringArray report;
        report.add("id=" + processor.instanceLink.instanceId);
        report.add("key=" + juce::String(indexOf("key")));
        report.add("scale=" + juce::String(indexOf("scale")));
        report.add("link=" + juce::String(indexOf("link")));
        report.add(
            "appdata=" +
            juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName());
        report.add("file=" + processor.instanceLink.getFile().getFullPathName());
        const auto text = report.joinIntoString("\n");
        if (text != lastReport && stateFile.replaceWithText(text))
            lastReport = text;
    }
    EXPECT_TRUE(quit);
}

class Peer
{
public:
    Peer(const juce::File& home, const juce::String& peerRole)
        : role(peerRole), commandFile(home.getChildFile(role + ".cmd")),
          stateFile(home.getChildFile(role + ".state"))
    {
        const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
        started = self.existsAsFile() &&
                  process.start({"env", "HOME=" + home.getFullPathName(),
                                 juce::String(kPeerDirVar) + "=" + home.getFullPathName(),
                                 juce::String(kPeerRoleVar) + "=" + role, self.getFullPathName(),
                                 "--gtest_filter=PlintLinkPeer.Serve"});
    }

    ~Peer()
    {
        if (process.isRunning())
            process.kill();
    }

    void send(const juce::String& command)
    {
        commands.add(command);
        commandFile.replaceWithText(commands.joinIntoString("\n") + "\n");
    }

    juce::String state(const juce::String& name) const
    {
        juce::StringArray lines;
        lines.addLines(stateFile.loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith(name + "="))
                return line.fromFirstOccurrenceOf("=", false, false);
        return {};
    }
    int key() const { return state("key").isEmpty() ? -1 : state("key").getIntValue(); }
    int scale() const { return state("scale").isEmpty() ? -1 : state("scale").getIntValue(); }
    bool ready() const { return state("id").isNotEmpty(); }

    bool finish()
    {
        send("quit");
        return process.waitForProcessToFinish(20000) && process.getExitCode() == 0;
    }
    juce::String output() { return process.isRunning() ? juce::String() : process.readAllProcessOutput(); }

    const juce::String role;
    bool started = false;

private:
    const juce::File commandFile, stateFile;
    juce::StringArray commands;
    juce::ChildProcess process;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(10);
    }
    return true;
}

// Holds a named inter-process lock for heldMs out of every heldMs + freeMs, the way a third process
// with slow passes would, until it goes out of scope.
class BusyLock
{
public:
    BusyLock(const juce::String& name, int heldMs, int freeMs)
        : thread(
              [this, name, heldMs, freeMs]
              {
                  juce::InterProcessLock lock(name);
                  while (!stop)
                  {
                      if (lock.enter(1000))
                      {
                          juce::Thread::sleep(heldMs);
                          lock.exit();
                      }
                      juce::Thread::sleep(freeMs);
                  }
              })
    {
    }
    ~BusyLock()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The shared file as a peer last wrote it (replaced atomically, so never read half-written).
struct LinkFile
{
    std::unique_ptr<juce::XmlElement> read() const
    {
        auto root = juce::parseXML(file.loadFileAsString());
        return root != nullptr ? std::move(root) : std::make_unique<juce::XmlElement>("Empty");
    }
    const juce::XmlElement* member(const juce::XmlElement& root, const juce::String& id) const
    {
        for (const auto* child : root.getChildWithTagNameIterator("Member"))
            if (child->getStringAttribute("id") == id)
                return child;
        return nullptr;
    }
    juce::int64 seen(const juce::String& id) const
    {
        const auto root = read();
        const auto* m = member(*root, id);
        return m != nullptr ? m->getStringAttribute("seen").getLargeIntValue() : 0;
    }
    juce::String linked(const juce::String& id) const
    {
        const auto root = read();
        const auto* m = member(*root, id);
        return m != nullptr ? m->getStringAttribute("linked") : juce::String();
    }
    // Both peers have finished a pass that began after the given wall-clock time.
    bool bothPassedSince(const juce::String& a, const juce::String& b, juce::int64 time) const
    {
        return seen(a) > time && seen(b) > time;
    }
    juce::File file;
};

TEST(PlintLinkProcesses, KeyChangeCrossesProcessesOnceAndASwitchedOffPeerStaysPut)
{
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("nz-link-home-" + juce::Uuid().toString());
    ASSERT_TRUE(!home.exists() && home.createDirectory()); // unique even with tests running in parallel
    struct Cleanup
    {
        juce::File dir;
        ~Cleanup() { dir.deleteRecursively(); }
    } cleanup{home};

    Peer a(home, "a"), b(home, "b");
    ASSERT_TRUE(a.started && b.started);
    ASSERT_TRUE(waitFor([&] { return a.ready() && b.ready(); }, 30000)) << a.output() << b.output();
    const auto aId = a.state("id"), bId = b.state("id");

    // The application-data folder follows HOME, so the peers share the scratch file and nothing else.
    const LinkFile link{home.getChildFile(".config/Nimbel Techno/Link.xml")};
    EXPECT_EQ(a.state("appdata"), home.getChildFile(".config").getFullPathName());
    EXPECT_EQ(a.state("file"), link.file.getFullPathName());
    EXPECT_EQ(b.state("file"), link.file.getFullPathName());
    ASSERT_TRUE(waitFor([&] { return link.seen(aId) > 0 && link.seen(bId) > 0; }, 5000));
    EXPECT_EQ(a.key(), 9);
    EXPECT_EQ(b.key(), 9);

    // A key change in one reaches the other within about a second.
    const auto sent = juce::Time::getMillisecondCounterHiRes();
    a.send("key 3");
    ASSERT_TRUE(waitFor([&] { return b.key() == 3; }, 5000));
    const auto latencyMs = juce::Time::getMillisecondCounterHiRes() - sent;
    RecordProperty("linkLatencyMs", juce::roundToInt(latencyMs));
    EXPECT_LT(latencyMs, 2000.0);

    // ...and does not bounce back: after further passes of both, the publication is still A's own.
    const auto published = link.read();
    EXPECT_EQ(published->getStringAttribute("from"), aId);
    const auto adoptedAt = juce::Time::currentTimeMillis();
    ASSERT_TRUE(waitFor([&] { return link.bothPassedSince(aId, bId, adoptedAt); }, 5000));
    const auto settled = link.read();
    EXPECT_EQ(settled->getStringAttribute("from"), aId);
    EXPECT_EQ(settled->getStringAttribute("stamp"), published->getStringAttribute("stamp"));
    EXPECT_EQ(a.key(), 3);

    // Switched off, B stays put and is still listed, unlinked.
    b.send("link 0");
    ASSERT_TRUE(waitFor([&] { return link.linked(bId) == "0"; }, 5000));
    a.send("key 7");
    ASSERT_TRUE(waitFor([&] { return link.read()->getIntAttribute("key", -1) == 7; }, 5000));
    const auto stamp = link.read()->getStringAttribute("stamp").getLargeIntValue();
    ASSERT_TRUE(waitFor([&] { return link.seen(bId) > stamp; }, 5000));
    juce::Thread::sleep(100); // the peer reports after its pass
    EXPECT_EQ(b.key(), 3);
    EXPECT_EQ(link.linked(bId), "0");

    // Switched on again, it does not take over what was published while it was off...
    b.send("link 1");
    ASSERT_TRUE(waitFor([&] { return link.linked(bId) == "1"; }, 5000));
    const auto onAt = juce::Time::currentTimeMillis();
    ASSERT_TRUE(waitFor([&] { return link.seen(bId) > onAt; }, 5000));
    juce::Thread::sleep(100);
    EXPECT_EQ(b.key(), 3);
    EXPECT_EQ(link.read()->getStringAttribute("from"), aId);

    // ...but follows what is published afterwards.
    a.send("key 5");
    a.send("scale 1");
    EXPECT_TRUE(waitFor([&] { return b.key() == 5 && b.scale() == 1; }, 5000));

    // With the lock busy most of the time (a third process's passes on a slow disk), a change still
    // crosses within about a second: a pass that found the lock busy does not wait for the next one.
    {
        const BusyLock busy(juce::String("PlintAudioLink"), 200, 50);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        a.send("key 2");
        EXPECT_TRUE(waitFor([&] { return b.key() == 2; }, 8000));
        const auto busyLatencyMs = juce::Time::getMillisecondCounterHiRes() - start;
        RecordProperty("busyLinkLatencyMs", juce::roundToInt(busyLatencyMs));
        EXPECT_LT(busyLatencyMs, 2000.0);
    }
    a.send("key 5");
    EXPECT_TRUE(waitFor([&] { return b.key() == 5; }, 5000));

    // Both leave cleanly and take themselves off the list.
    EXPECT_TRUE(a.finish()) << a.output();
    EXPECT_TRUE(b.finish()) << b.output();
    const auto last = link.read();
    EXPECT_EQ(last->getNumChildElements(), 0);
    EXPECT_EQ(last->getIntAttribute("key"), 5);
}
} // namespace
