#pragma once

// The reactive state container. Holders own state and publish snapshots;
// widgets and other holders watch them. One thread, one event loop.
//
//   Service<T>            one service instance, built on first use          (service.h)
//   Notifier<S>           base of holder classes publishing snapshots       (notifier.h)
//   Holder<N>             a notifier built on first use, kept or rebuilt
//                         when a source publishes                           (holder.h)
//   Cell<T>               a set/read value; listeners hear every change     (cell.h)
//   Derived<T>            computed from holders, publishes when it differs  (derived.h)
//   AsyncValue<T>         loading / data / error from a coroutine           (async_value.h)
//   Family<K, H>          one holder per key, kept or auto-disposed         (family.h)
//   watch, listen, read, invalidate, onDispose                             (verbs.h)
//   Alive, Lifetime       liveness tokens for coroutines, disposal hooks    (lifetime.h)
//
// Publication: a holder tells dependent holders of a change at once (so that
// reads are always consistent and rebuilds happen before anyone reads), and
// tells watchers and listeners at most once per event-loop turn, with the
// latest snapshot. Cell listeners are the one exception: see cell.h.

#include "state/async_value.h"
#include "state/cell.h"
#include "state/derived.h"
#include "state/family.h"
#include "state/holder.h"
#include "state/lifetime.h"
#include "state/node.h"
#include "state/notifier.h"
#include "state/service.h"
#include "state/verbs.h"
