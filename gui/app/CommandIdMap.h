#pragma once

// Command ids run up to 59441, but wx accepts window and menu-item ids only below 32767 (or from
// its automatic range). Menus and tool bars therefore carry a wx id per command: the command
// itself when it is small enough, otherwise an automatic id reserved for the process.
int ToWxId(unsigned command);
// The command of a wx id; ids that were never handed out come back unchanged (when positive).
unsigned ToCommandId(int wxId);
