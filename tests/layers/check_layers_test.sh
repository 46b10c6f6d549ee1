#!/bin/bash
# tools/check-layers against a small tree of folders: it passes the clean
# tree, and names the file and line of each planted include against the
# layering.
#
#   tests/layers/check_layers_test.sh CHECK_LAYERS

set -euo pipefail
check=${1:?usage: check_layers_test.sh CHECK_LAYERS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clean_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"/{database,capture,window,module,tools,tests/capture}
    cd "$work/tree"
    printf '#pragma once\n' >database/Value.h
    printf '#pragma once\n#include "database/Value.h"\n#include <QString>\n' >capture/BoxState.h
    printf '#include "capture/BoxState.h"\n#include "third_party.h"\n' >capture/BoxState.cpp
    printf '#pragma once\n#include "capture/BoxState.h"\n' >window/Grid.h
    printf '#include "window/Grid.h"\n' >module/Module.cpp
    printf '#pragma once\n#include "capture/BoxState.h"\n' >tools/Peer.h
    printf '#include "tools/Peer.h"\n#include "window/Grid.h"\n' >tests/capture/box_test.cpp
    cd - >/dev/null
}

clean_tree
if ! out=$("$check" "$work/tree"); then
    echo "FAIL: the clean tree was refused:"
    echo "$out"
    exit 1
fi

# file | planted line | what the report must say
cases=(
    'database/Value.h|#include "capture/BoxState.h"|database/Value.h:2: includes capture/BoxState.h: database/ may include no other folder; capture/ already includes database/'
    'capture/BoxState.cpp|#include "window/Grid.h"|capture/BoxState.cpp:3: includes window/Grid.h: capture/ may include only database,'
    'window/Grid.h|#include "module/Module.cpp"|window/Grid.h:3: includes module/Module.cpp: window/ may include only'
    'tools/Peer.h|#include "tests/capture/box_test.cpp"|tools/Peer.h:3: includes tests/capture/box_test.cpp: tools/ may include only'
    'capture/BoxState.cpp|#include "BoxState.h"|capture/BoxState.cpp:3: includes "BoxState.h" by bare name; write "capture/BoxState.h"'
    'labs/Try.cpp|#include "database/Value.h"|labs/Try.cpp:1: folder labs/ has no place in the layer order'
    'window/Grid.h|#include "labs/Try.h"|window/Grid.h:3: includes labs/Try.h: folder labs/ has no place in the layer order'
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file planted expected <<<"$c"
    clean_tree
    mkdir -p "$work/tree/$(dirname "$file")" "$work/tree/labs"
    [[ $file == window/Grid.h && $planted == *labs/* ]] && printf '#pragma once\n' >"$work/tree/labs/Try.h"
    printf '%s\n' "$planted" >>"$work/tree/$file"
    rc=0
    out=$("$check" "$work/tree") || rc=$?
    if ((rc != 1)) || [[ $out != *"$expected"* ]]; then
        echo "FAIL: planting '$planted' in $file: exit $rc, expected 1 and '$expected'; got:"
        echo "$out"
        failed=1
    fi
done
exit $failed
