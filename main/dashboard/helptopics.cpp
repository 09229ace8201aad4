/*
 * Holds the help topics as a constant table in English and Korean and hands out their symbol,
 * title and body in the UI language. Korean text is taken as written, while for any other language
 * the English text goes through translate. Titles and bodies in Korean come from a list built once
 * from the table; symbols and English titles are read from the table directly. Every lookup by
 * index first passes through wrapped, so an index outside the range still lands on a topic. The
 * language is asked for on each call, so nothing here has to be rebuilt when it changes.
 */
#include "dashboard/helptopics.h"

#include "core/text/text.h"

namespace kv {
namespace {

// One topic as stored, both languages side by side. A topic is known to its callers only by its
// position in topicRows, so inserting or moving a row changes which topic an existing index opens;
// a new topic at the end leaves the old indexes alone. The array is sized by helpTopicCount: a row
// too many does not compile, but a row too few does, and leaves a topic of null pointers that
// shows as empty text.
struct TopicRow {
    const char* symbol;
    // Also the source for translation into languages other than Korean, so it must say the same as
    // titleKO.
    const char* titleEN;
    const char* titleKO;
    // The body, English before Korean here, the opposite of the order in which allHelpTopics fills
    // a HelpTopic.
    const char* en;
    const char* ko;
};

// clang-format off
const TopicRow topicRows[helpTopicCount] = {
    {"gauge.with.dots.needle.67percent", KV_EN_C("Memory pressure (green, yellow, red)"), "메모리 압박(초록·노랑·빨강)", KV_EN_C("A signal from macOS about how hard the Mac is working to find memory. Green is fine, yellow means compression and swap have started, red means memory is short and things slow down. A small \"free memory\" number is normal because macOS uses spare memory as cache. The real signals are this color and swap. The desktop's system monitor shows the memory and swap use behind it. The only real way to reduce it is to quit programs that use a lot of memory."),
     "맥이 메모리를 얼마나 힘겹게 돌리는지 운영체제가 알려 주는 신호입니다. 초록은 여유, 노랑은 압축과 스왑을 쓰기 시작한 상태, 빨강은 쓸 메모리가 모자라 느려진 상태입니다. 「빈 메모리」 숫자가 작은 것은 원래 정상입니다. 맥은 남는 메모리를 캐시로 쓰기 때문입니다. 진짜 신호는 이 색과 스왑입니다. 데스크톱의 시스템 모니터에서 이 색의 바탕이 되는 메모리와 스왑 사용량을 볼 수 있습니다. 진짜로 줄이는 길은 메모리를 많이 쓰는 프로그램을 끄는 것뿐입니다."},
    {"arrow.left.arrow.right.circle", KV_EN_C("Swap"), "스왑", KV_EN_C("When memory runs short, macOS pushes content it is not using right now out to a file on disk, called swap. A large swap means memory was short for a while. Disk is far slower than memory. What matters more than the size is whether macOS is still writing to swap right now (swap writes in the last five minutes). Swap shrinks when you quit the program that owns it, but not instantly. By hand: run free -h in a terminal."),
     "메모리가 모자라면 맥은 당장 안 쓰는 내용을 디스크 파일(스왑)로 내려 보냅니다. 스왑이 크다는 것은 그동안 메모리가 모자랐다는 흔적입니다. 디스크는 메모리보다 훨씬 느립니다. 스왑 크기보다 지금도 계속 스왑을 쓰고 있는지(최근 5분의 스왑 쓰기)가 느려짐의 신호입니다. 스왑은 쓰던 프로그램을 끄면 줄지만 곧바로 줄지는 않습니다. 그 프로그램이 내려 둔 내용은 프로그램이 끝나야 비워집니다. 손으로 보려면 터미널에서 free -h 를 칩니다."},
    {"rectangle.compress.vertical", KV_EN_C("Compressed memory"), "압축 메모리", KV_EN_C("Before using swap, macOS first compresses content it is not using inside memory. A big compressed amount means memory is tight, but it is much lighter than swap. The compressed part still counts as that program's memory, so the numbers under \"biggest memory users\" include what was pushed into compression and swap (so they can be larger than the Memory column of the desktop's system monitor)."),
     "스왑 전에 맥은 안 쓰는 내용을 메모리 안에서 먼저 압축합니다. 압축 메모리가 크다는 것은 메모리가 빠듯하다는 뜻이지만, 스왑보다는 훨씬 가볍습니다. 압축된 몫도 그 프로그램의 메모리로 세어지므로 이 앱의 「메모리 많이 쓰는 것」 숫자는 압축·스왑으로 밀려난 몫까지 합친 값입니다(그래서 데스크톱 시스템 모니터의 「메모리」 칸보다 클 수 있습니다)."},
    {"memorychip", KV_EN_C("Cache and free memory"), "캐시와 빈 메모리", KV_EN_C("macOS fills idle memory with file cache instead of leaving it empty, so a Mac that has been on for months always shows little free memory. That is not a problem; the cache is released the moment it is needed. This app never grabs memory to push the cache out and inflate the free number. That only makes the number look good and makes the Mac slower."),
     "맥은 빈 메모리를 놀리지 않고 파일 캐시로 채웁니다. 그래서 몇 달 켜 둔 맥의 빈 메모리는 늘 적습니다. 이것은 병이 아닙니다. 필요하면 캐시는 즉시 내줍니다. 그래서 이 앱은 「메모리를 잡아서 캐시를 밀어내 빈 메모리 숫자를 부풀리는」 일을 하지 않습니다. 숫자만 좋아 보이고 맥은 오히려 느려지기 때문입니다."},
    {"iphone", KV_EN_C("Shutting down iOS simulators"), "iOS 시뮬레이터 끄기", KV_EN_C("A booted simulator is like a small iPhone running inside the Mac. It uses a lot of memory and is easy to forget. \"Shut down simulators\" is the same as running xcrun simctl shutdown all in Terminal. \"Delete unavailable simulators\" is xcrun simctl delete unavailable and recovers disk used by devices left from older Xcode versions. Installed test apps come back when you build again."),
     "켜진 시뮬레이터 하나는 작은 아이폰 한 대와 같아서 메모리를 크게 먹고, 개발 도중 켜 놓은 채 잊기 쉽습니다. 이 앱의 「시뮬레이터 끄기」는 터미널에서 xcrun simctl shutdown all 을 치는 것과 같습니다. 「쓸 수 없는 시뮬레이터 지우기」는 xcrun simctl delete unavailable 과 같고, 옛 엑스코드가 남긴 기기를 지워 디스크를 되찾습니다. 앱 설치 상태는 다시 빌드하면 돌아옵니다."},
    {"hammer.circle", KV_EN_C("Build cache (DerivedData)"), "빌드 캐시(DerivedData)", KV_EN_C("The folder where Xcode keeps intermediate build output. Each project can pile up hundreds of MB to several GB. Deleting it is safe because the next build recreates it (the first build is just slower). By hand: delete folders inside ~/Library/Developer/Xcode/DerivedData. This app only picks ones unused for 3 days, moves them to the Trash, and never touches anything a running build uses."),
     "엑스코드가 빌드할 때 만든 중간 결과물 폴더입니다. 프로젝트마다 수백 MB에서 수 GB까지 쌓이고 지워도 다음 빌드 때 다시 만들어집니다(그만큼 첫 빌드가 느려집니다). 손으로는 ~/Library/Developer/Xcode/DerivedData 안 폴더를 지우면 됩니다. 이 앱은 3일 넘게 안 쓴 것만 골라 휴지통으로 옮기고, 돌고 있는 빌드가 쓰는 것은 건드리지 않습니다."},
    {"externaldrive", KV_EN_C("Finding storage space"), "저장 공간 찾기", KV_EN_C("The big fish are usually in a few places: simulator devices and runtimes, Xcode build caches, old installers (dmg, aab, apk), leftover /tmp verification folders, node_modules of projects you have not opened in a while, and old dmg/zip files in Downloads. This app lists them biggest first, marks each as rebuildable or not recoverable, and moves them to the Trash by default. Disk space is only freed after the Trash is emptied. Documents, photos and repository sources are never targets."),
     "큰 물고기는 대개 몇 곳에 모여 있습니다. 시뮬레이터 기기와 런타임, 엑스코드 빌드 캐시, 옛 설치 파일(dmg·aab·apk), 검증하다 남은 /tmp 폴더, 오래 안 연 프로젝트의 node_modules, 내려받기 폴더의 옛 dmg·zip입니다. 이 앱은 크기 큰 순으로 보여 주고, 「다시 만들 수 있음」인지 「되살릴 수 없음」인지 표시하며, 기본은 휴지통으로 옮깁니다. 휴지통을 비워야 디스크 여유가 실제로 늘어납니다. 문서·사진·저장소 소스는 대상이 아닙니다."},
    {"power.circle", KV_EN_C("Do I need to reboot?"), "재부팅이 필요한가", KV_EN_C("A reboot is really needed when the operating system itself is the problem: WindowServer or the kernel holds an abnormal amount of memory, the Mac has been on for over two weeks with a swap file that stays large, or swap does not shrink after cleaning. Otherwise, quitting and reopening the big programs gives almost the same effect as a reboot. This app records swap, compressed memory and free space before and after reboots and cleanups so you can compare. This judgment is an estimate and can be wrong."),
     "재부팅이 정말 필요한 때는 운영체제 쪽이 문제일 때입니다. 화면 관리자(WindowServer)나 커널이 메모리를 비정상으로 크게 잡고 있거나, 맥을 2주 넘게 켜 둬 스왑 파일이 커진 채 남아 있거나, 비워도 스왑이 안 줄 때입니다. 그 밖에는 큰 프로그램을 닫았다 다시 켜는 것이 재부팅과 거의 같은 효과를 냅니다. 이 앱은 재부팅 전후와 비우기 전후의 스왑·압축 메모리·여유를 숫자로 남겨 비교해 줍니다. 이 판단은 추정이며 틀릴 수 있습니다."},
    {"list.number", KV_EN_C("Keeping AI builds from piling up"), "AI 빌드가 한꺼번에 몰리지 않게", KV_EN_C("When several AI workers run xcodebuild, xctest or gradle at the same moment, memory disappears fast. Wrap a job as heavy.sh run NAME -- COMMAND and only the set number (default one) runs at a time; the rest wait their turn. While memory pressure is red, no new job starts until it drops to yellow. This is the most reliable way to stop build pile-ups. Slots of dead jobs are released automatically."),
     "AI 일꾼 여럿이 동시에 xcodebuild·xctest·gradle 을 돌리면 메모리가 순식간에 바닥납니다. heavy.sh run 이름 -- 명령 으로 감싸면 정한 수(기본 하나)만 동시에 돌고 나머지는 차례를 기다립니다. 메모리 압박이 빨강이면 노랑으로 내려올 때까지 새 일을 시작하지 않습니다. 이것이 빌드 폭주를 막는 가장 확실한 방법입니다. 죽은 일의 자리는 저절로 풀립니다."},
};
// clang-format on

int wrapped(int i) {
    // In C++ the remainder of a negative number is negative or zero, so a single % is not enough.
    // With nine topics, -1 gives -1, then 8, and stays 8; 9 gives 0, then 9, and the second %
    // brings it back to 0. An index already in range comes out unchanged.
    return ((i % helpTopicCount) + helpTopicCount) % helpTopicCount;
}

} // namespace

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// Each entry carries the texts of both languages, which is why the list does not depend on the
// language in use when it was built.
const QList<HelpTopic>& allHelpTopics() {
    static const QList<HelpTopic> topics = [] {
        QList<HelpTopic> list;
        // The values go in by position: Korean title, Korean body, English body. The English title
        // has no place in a HelpTopic and is reached only through helpTopicTitleEN. All the texts
        // are plain strings, so swapping two of them here would compile and show the wrong
        // language.
        for (const TopicRow& row : topicRows)
            list.append(
                {QString::fromUtf8(row.titleKO), QString::fromUtf8(row.ko), QString::fromUtf8(row.en)});
        return list;
    }();
    return topics;
}

// The symbol's name is the same in every language, so it is never translated.
QString helpTopicSymbol(int i) {
    return QString::fromUtf8(topicRows[wrapped(i)].symbol);
}

// Returns the English title whatever the UI language is; helpTopicTitle uses it as the text to
// translate.
QString helpTopicTitleEN(int i) {
    return QString::fromUtf8(topicRows[wrapped(i)].titleEN);
}

QString helpTopicTitle(int i) {
    // Other languages translate the English title, never the Korean one.
    return isKorean() ? allHelpTopics()[wrapped(i)].title : translate(helpTopicTitleEN(i));
}

// Chooses the language as helpTopicTitle does, so a title and its body agree. With an English UI
// the text passes through translate as well, since only Korean is treated apart.
QString helpTopicBody(int i) {
    // A reference into the static list, so no text is copied until one is returned.
    const HelpTopic& topic = allHelpTopics()[wrapped(i)];
    return isKorean() ? topic.ko : translate(topic.en);
}

} // namespace kv
