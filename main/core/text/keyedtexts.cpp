// The keyed texts of the interface, in Korean and English (the same keys in both).
#include "core/text/text.h"

#include <QHash>

namespace kv {
namespace {

// One row of the table: a key and its text in both languages, as pointers to string literals that
// live as long as the program. Where a row has placeholders, both texts need the same kinds in the
// same order, because fillFormat hands out values from left to right and has no numbered
// placeholders. With 42 as its value, the procs row gives "42 processes" in English.
struct KeyedText {
    const char* key;
    // The literals are read as UTF-8 by buildTable, so the source has to be compiled with that
    // encoding for the Korean column to come out right.
    const char* ko;
    const char* en;
};

// clang-format off
const KeyedText keyedTexts[] = {
    {"checked", "최적화 확인됨 · 더 할 일 없음", "Optimized · nothing more to do"},
    {"biggest", "메모리를 많이 쓰는 앱", "Apps using the most memory"},
    {"procs", "프로세스 %d개", "%d processes"},
    {"shared", "%@ %@ 는 여러 앱이 같이 쓰는 부분이라 여기서는 뺐습니다.", "%@ %@ is shared by many apps, so it is not counted here."},

    {"nav.guide", "이용 안내", "How to use"},
    {"nav.overview", "개요", "Overview"},
    {"nav.apps", "앱별 사용량", "Apps"},
    {"nav.history", "기록", "History"},
    {"nav.tips", "시스템 최적화 Tip", "Optimization tips"},
    {"nav.ai", "최적화 AI 상담", "Ask AI"},
    {"nav.settings", "설정", "Settings"},

    {"reboot.yes", "재부팅 권장", "Reboot recommended"},

    {"action.free", "최적화 점검", "Optimization check"},
    {"action.free.sub", "안전한 것만 한 번에 정리합니다. 실행 전에 먼저 보여 드립니다.", "Safe cleanups in one step. You see what it will do first."},

    {"work.calc", "계산 중…", "Calculating…"},
    {"work.run", "정리 중… 잠시만요", "Working… one moment"},
    {"work.done", "끝났습니다", "Done"},

    {"plan.title", "이대로 정리할까요?", "Go ahead with this cleanup?"},
    {"plan.sub", "아래 항목만 정리합니다. 지우는 것은 휴지통으로 옮기기까지만 하고, 사용 중인 앱은 건드리지 않습니다.", "Only the items below are cleaned up. Anything removed goes to the Trash, and apps you are using are not touched."},
    {"plan.perm", "휴지통을 비우면 되살릴 수 없습니다.", "Emptying the Trash cannot be undone."},
    {"plan.gain", "예상 확보", "Expected gain"},
    {"plan.cancel", "취소", "Cancel"},
    {"plan.go", "정리하기", "Clean up"},
    {"plan.go.perm", "영구 삭제", "Delete permanently"},
    {"plan.skip", "건너뜀", "Skipped"},

    {"apps.title", "앱별 메모리", "Memory by app"},

    {"hist.title", "기록", "History"},
    {"hist.swap", "스왑 사용량", "Swap used"},
    {"hist.comp", "압축 메모리", "Compressed memory"},
    {"hist.disk", "디스크 여유", "Disk free"},
    {"hist.empty", "기록을 모으는 중입니다. 10분마다 한 번씩 쌓입니다.", "Collecting history. One sample is saved every 10 minutes."},

    {"set.general", "일반", "General"},
    {"set.login", "로그인할 때 자동 실행", "Open at login"},
    {"set.alerts", "압박이 크거나 디스크가 모자라면 알림", "Notify me when pressure is high or disk is low"},
    {"set.auto", "자동으로 하는 일", "Automatic actions"},
    {"set.autokill", "압박이 클 때 작동하지 않는 빌드 도구 자동 끝내기", "Automatically end idle build tools under high pressure"},
    {"set.heavy", "동시에 돌릴 무거운 일", "Heavy jobs at the same time"},
    {"set.keep", "옛 설치 파일은 같은 앱 최근 몇 개만 남김", "Keep this many newest installers per app"},
    {"set.login.d", "맥을 켜면 메뉴 막대에서 조용히 지켜봅니다. 창은 띄우지 않습니다.", "Watches quietly from the menu bar after startup. The window is not opened."},
    {"set.alerts.d", "화면 구석에 작은 알림만 보냅니다. 아무것도 지우거나 끄지 않습니다.", "Sends a small notification only. It never deletes or quits anything."},
    {"set.autokill.d", "켜면: 메모리가 많이 부족할 때, 한동안 쓰지 않은 빌드 도구만 알아서 끕니다. 끄면: 내가 직접 누르기 전에는 아무것도 하지 않습니다.", "On: when memory is very low, quits only build tools that have been idle. Off: nothing happens until you press a button."},
    {"set.heavy.d", "빌드처럼 무거운 일을 한꺼번에 몇 개까지 돌릴지 정합니다. 1이 가장 안전합니다.", "How many heavy jobs such as builds may run at once. 1 is the safest."},
    {"set.keep.d", "같은 앱의 옛 설치 파일 중 최근 것만 남기고 나머지는 휴지통으로 보냅니다.", "Keeps only the newest installers of each app and moves the rest to the Trash."},
    {"set.about", "정보", "About"},

    {"menu.open", "Kelvrin 열기…", "Open Kelvrin…"},
    {"menu.settings", "설정…", "Settings…"},
    {"menu.quit", "끝내기", "Quit"},
};
// clang-format on

QHash<QString, QString> buildTable(const char* KeyedText::*text) {
    // Turns one language column into a hash. The argument is a pointer to member, so the same loop
    // serves both languages: &KeyedText::ko picks the Korean text of each row and &KeyedText::en
    // the English one. Both hashes therefore hold the same set of keys.
    QHash<QString, QString> table;
    // Keys must be unique in the array: insert replaces an existing entry, so of two rows with the
    // same key the later one would win without notice.
    for (const KeyedText& row : keyedTexts)
        table.insert(QString::fromUtf8(row.key), QString::fromUtf8(row.*text));
    return table;
}

} // namespace

// The hash is built on the first call and then kept until the program ends, so later calls cost no
// conversion and the returned reference stays good. The language initializes a local static once
// even when several threads arrive together, and since the hash is const afterwards, they can read
// it without a lock.
const QHash<QString, QString>& koTexts() {
    static const QHash<QString, QString> table = buildTable(&KeyedText::ko);
    return table;
}

// Works as koTexts does but with a separate hash, built only when English is first asked for; a
// program that stays with one language does not pay for the other.
const QHash<QString, QString>& enTexts() {
    static const QHash<QString, QString> table = buildTable(&KeyedText::en);
    return table;
}

} // namespace kv
