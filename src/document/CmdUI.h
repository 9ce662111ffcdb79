#pragma once

#include <string>

// What an update rule says about one command: enabled, checked, text and, for the preset combo box,
// which item to show. The GUI fills the input side (is the list dropped down), runs the routing and
// applies what was set; the fields it was not told stay untouched.
class CCmdUI {
public:
    // Combo selections: no item selected, or leave the selection alone.
    static constexpr int kComboNone = -1;
    static constexpr int kComboUntouched = -2;

    explicit CCmdUI(unsigned id) : id(id) {}

    unsigned GetId() const { return id; }

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) {
        checked = on;
        checkSet = true;
    }
    void SetText(const std::wstring& value) {
        text = value;
        textSet = true;
    }
    // Position of the item the combo box is to show: 0 "Default", 1 "Auto", 2 + n preset n, or
    // kComboNone.
    void SetComboSelection(int item) { comboSelection = item; }

    bool IsEnabled() const { return enabled; }
    bool IsChecked() const { return checked; }
    bool IsCheckSet() const { return checkSet; }
    const std::wstring& GetText() const { return text; }
    bool IsTextSet() const { return textSet; }
    int GetComboSelection() const { return comboSelection; }

    // Input for the preset combo box: its list is open, so its selection must not jump.
    void SetDroppedDown(bool value) { droppedDown = value; }
    bool IsDroppedDown() const { return droppedDown; }

private:
    unsigned id;
    bool enabled = true;
    bool checked = false;
    bool checkSet = false;
    std::wstring text;
    bool textSet = false;
    int comboSelection = kComboUntouched;
    bool droppedDown = false;
};
