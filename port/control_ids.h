// The main window's control ids: one list for the window program's resource
// script (which reads only #define lines) and for the user-interface port,
// whose UiControl names them for the core.
#pragma once

#define ID_TITLE1 100
#define ID_TITLE2 101
#define ID_CANCEL 102
#define ID_COUNTER1 103
#define ID_COUNTER2 104
#define ID_CURRENT 105
#define ID_REPAIR 106
#define ID_PROGRESS 107
#define ID_FRAME_TITLES 108
#define ID_FRAME_COUNTERS 109
#define ID_EXIT 110
#define ID_UPDATE 111
#define ID_LABEL1 113
#define ID_LABEL2 114
#define ID_PERCENT 115
#define ID_RESULTS 150
