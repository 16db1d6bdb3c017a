/*
 * Holds a constant table that is looked up by position, so a right's number is never stored in its
 * row. Inserting, removing or moving a row renumbers the rights after it.
 */
#pragma once
// The vocabulary of the data server's security rights: each right's name,
// description and the mask of the access kinds it covers, in the server's
// order (the index is the right's number).
#include <cstdint>

// The texts point to string literals, so a row owns nothing and can be copied freely.
struct TSecurityRightInfo {
    const char* Name;
    const char* Description;
    uint32_t Mask;
};

// Must match the number of rows: extra rows fail to compile, but missing ones would be filled
// silently with null texts and a zero mask.
inline constexpr int SecurityRightCount = 18;

// Masks combine by bits: 26 is 16 + 8 + 2, and 15 is the four lowest bits. Each row has the bit of
// value 8 set.
inline constexpr TSecurityRightInfo SecurityRights[SecurityRightCount] = {
    {"Realtime ticks", "Recieve realtime ticks and snapshot right", 8},
    {"Realtime marketbooks", "Recieve realtime marketbooks and snapshot right", 8},
    {"News", "Recieve market news right", 9},
    {"News group management", "Management news group right", 15},
    {"History management", "Insert/update/delete/view history right", 15},
    {"Symbol management", "Insert/update/delete/view symbols right", 15},
    {"Symbol group management", "Management symbol groups to replication right", 15},
    {"Market management", "Insert/update/delete/view markets right", 15},
    {"Backup/Restore management", "Backup/Restore management right", 31},
    {"Databridge management", "Setup databridge and execute verbs right", 26},
    {"Linked servers management", "Management linked servers right", 31},
    {"Server information", "View server information right", 8},
    {"Features management", "Insert/update/delete/view user features right", 15},
    {"Delegations management", "Insert/update/delete/view delegations right", 15},
    {"Permissions management", "Insert/update/delete/view permissions right", 15},
    {"Subscription management", "Insert/update/delete/view subscriptions right", 15},
    {"Account management", "Insert/update/delete/view accounts right", 15},
    {"Role management", "Insert/update/delete/view roles right", 15},
};
