#pragma once
// Keeps key and scale in step across the maker's plug-in instances on this computer. The instances
// never talk directly: each looks at one small shared file twice a second under a named inter-process
// lock (reading it again only when it has changed), adopting the changes of live linked peers, and
// rewrites it when it has news of its own or its sign of life is due.

#include "CallbackGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace bv
{
class PlintLink : public juce::Timer
{
public:
    struct Member
    {
        juce::String name;
        bool linked = false;
    };

    static constexpr int kPassMs = 500;
    // After a pass that found the lock busy: the next try comes this much later, plus up to as much again.
    static constexpr int kRetryMs = 20;
    // A peer whose last pass is older than this is gone.
    static constexpr juce::int64 kLiveMs = 5000;
    // A pass that changes nothing but this instance's time rewrites the file only once its time there
    // is this old: peers still see it alive with room to spare, and idle passes leave the disk alone.
    static constexpr juce::int64 kBeatMs = 2000;
    // A file last changed at least this long ago is taken as read when it still looks the same (see
    // update); any later change to it then shows. Far above any file system's clock step that counts.
    static constexpr juce::int64 kSettledMs = 200;

    explicit PlintLink(juce::String name = "Nimbel Zentrel", juce::File file = defaultFile());
    ~PlintLink() override;

    // "Link.xml" in the "Nimbel Techno" folder of the user's application-data folder.
    static juce::File defaultFile();
    const juce::File& getFile() const { return linkFile; }
    // "PlintAudioLink" for the shared file; a link kept in any other file has a lock of its own.
    const juce::String& getLockName() const { return lockName; }

    // The processor's key, scale and link switch (each may be null). The present key and scale count as
    // already seen, so nothing is published until they change.
    void setParameters(juce::RangedAudioParameter* key, juce::RangedAudioParameter* scale,
                       juce::RangedAudioParameter* link);

    void timerCallback() override;
    // Message thread: a pass driven by an owner that ticks anyway about every kPassMs (an open editor),
    // so that an idle window wakes the message thread once for both. Each one pushes the own timer
    // back by kOwnerWatchMs, so while they keep coming it fires only to retry a busy lock.
    void ownerPass();
    static constexpr int kOwnerWatchMs = kPassMs * 3 / 2;
    // Any thread: stops the passes and waits out a running one; later ticks do nothing.
    void shutDown();
    // One read-modify-write of the shared file; leaving takes this instance off the list. False when
    // the lock was busy and the pass was skipped.
    bool update(bool leaving);
    // Passes that read the file; the others found it as they had last read it (see update).
    int getFileReads() const { return fileReads; }
    // The two halves of a pass without the file: the file's bytes as a document (a fresh one when they
    // are damaged, too large or not ours), and the pass's changes to it, made at the time now. True when
    // the changed document must be written back: anything but this instance's time changed, or that
    // time is due again (kBeatMs).
    static std::unique_ptr<juce::XmlElement> parseDocument(const void* data, size_t size);
    bool updateDocument(juce::XmlElement& root, bool leaving, juce::int64 now);

    static bool isLiveMember(const juce::XmlElement& root, const juce::String& id, juce::int64 now);
    // Moves a choice parameter to an index the way a user edit would.
    static void setChoice(juce::RangedAudioParameter* param, int index);
    static juce::String scaleName(int index);

    const juce::String productName;
    const juce::String instanceId;

private:
    bool linkOn() const;

    juce::RangedAudioParameter* keyParam = nullptr;
    juce::RangedAudioParameter* scaleParam = nullptr;
    juce::RangedAudioParameter* linkParam = nullptr;
    int lastKey = -1;
    int lastScale = -1;
    bool joined = false; // a timed pass has run, so leaving must update the file
    juce::int64 lastStamp = 0;
    juce::Random retryJitter;

    // What tells one version of the file from another without reading it: its device, inode and size,
    // and the times of its last write and its last change of any kind, in nanoseconds.
    struct FileStamp
    {
        juce::int64 device = 0, inode = 0, size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const FileStamp& other) const;
    };
    // The file's stamp, when it names a regular file whose times count nanoseconds and whose last
    // change is at least kSettledMs before nowMs; nothing otherwise.
    static std::optional<FileStamp> settledStamp(const juce::File& file, juce::int64 nowMs);

    // The document as last read from the file, and the stamp the file had then; null when that read
    // cannot be trusted for a later pass.
    std::unique_ptr<juce::XmlElement> lastRead;
    FileStamp lastReadStamp;
    int fileReads = 0;

public:
    // Read by the editor: the other live instances and the key and scale last found in the file.
    std::vector<Member> members;
    int fileKey = -1;
    int fileScale = -1;

private:
    const juce::File linkFile;
    const juce::String lockName; // of the inter-process lock each pass holds
    CallbackGuard guard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlintLink)
};
} // namespace bv
