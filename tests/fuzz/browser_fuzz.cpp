// Fuzzes what the server browser takes from the master server: the bytes of a
// list reply (entries, their texts and numbers) and the chat room's received
// bytes, then checks that every chat line stays within its 45 characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/master.h"
#include "ui/browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The list: the first 1608 bytes (the rest of the list zero), the pings
    // from the same bytes.
    size_t listBytes = size < SERVER_LIST_SIZE ? size : SERVER_LIST_SIZE;
    std::memset(serverList, 0, sizeof serverList);
    std::memcpy(serverList, data, listBytes);
    for (int i = 0; i < SERVER_LIST_ENTRIES; i++)
        std::memcpy(&serverPings[i], serverList + 4 * i, sizeof serverPings[i]);
    hoveredRow = size > 0 ? data[0] % 22 - 1 : -1;
    selectedRow = size > 1 ? data[1] % 22 - 1 : -1;
    char text[128];
    float rgb[3];
    int rows = browserRowCount();
    if (rows < 0 || rows > SERVER_LIST_ENTRIES) std::abort();
    for (int r = -1; r <= rows; r++) {
        browserRowText(r, text, sizeof text);
        browserRowColour(r, rgb);
        if (std::strlen(text) >= sizeof text) std::abort();
    }
    clampSelectedRow();

    // The chat: what follows the list, in receives of at most 256 bytes.
    std::memset(chatRoomLines, 0, sizeof chatRoomLines);
    chatRoomColumn = 0;
    const uint8_t* chat = data + listBytes;
    size_t left = size - listBytes;
    while (left > 0) {
        int n = left < 256 ? (int)left : 256;
        takeChatRoomBytes(chat, n);
        chat += n;
        left -= (size_t)n;
    }
    for (const auto& line : chatRoomLines) {
        if (strnlen(line, CHAT_ROOM_LINE_SIZE) > CHAT_ROOM_WIDTH) std::abort();
        chatLineColour(line, rgb);
    }
    return 0;
}
