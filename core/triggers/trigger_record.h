// The process-wide trigger records: the head-office row (RemoteTrigger) and
// the store row (LocalTrigger) being dispatched.
//
// A dispatcher copies every column of the row it has just read into its
// record before anything else happens to that row; handlers take no arguments
// and read their keys there, report through their Boolean result and leave
// their text in ReturnMsg (store handlers also set Status "9" on success).
#pragma once

// TTriggerRecord, RemoteTrigger and LocalTrigger live with the other
// process-wide records.
#include "core/globals.h"
