// What the menu's screens do: the main, options, credits and key set-up
// forms, their buttons and check boxes, the options and the key bindings.
#pragma once

struct FormHost;

// event: a MenuEvent; control: the button, check box or (for a form-opened
// event) the form; name: its name.
void OnMenuEvent(FormHost* host, int event, int keyCode, void* control, const char* name);

// The button that leaves this form the way it came (options, credits and
// key set-up), which Escape chooses too; null for a form without one.
const char* BackButtonOf(const char* form);
