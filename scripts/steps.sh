# The common steps of scripts/run and scripts/test, read with ". scripts/steps.sh".
# Every step says what it does on a line of its own; a step that fails shows the end of its log
# and where the whole log is.

# step <title>: the line that opens a step.
step() {
    printf '==> %s\n' "$*"
}

# fail <log> <message>: the end of a log, where the whole of it is, and the message; exits.
fail() {
    if [ -s "$1" ]; then
        echo "--- the last lines of $1:" >&2
        tail -n 40 "$1" >&2
        echo "--- the whole log: $1" >&2
    fi
    echo "$2" >&2
    exit 1
}

# configure <build folder> <cmake options...>: configures quietly into <build folder>/configure.log.
configure() {
    folder="$1"
    shift
    step "Configure ($folder/)"
    mkdir -p "$folder"
    cmake -S . -B "$folder" -G Ninja "$@" >"$folder/configure.log" 2>&1 ||
        fail "$folder/configure.log" "Configuring $folder/ failed."
}

# build <build folder> [targets...]: builds and shows the build's progress: on a terminal ninja's
# own [n/m] line, rewritten in place; elsewhere (a CI log) a line at every tenth of the steps.
# The whole output goes to <build folder>/build.log; its warnings are shown at the end.
build() {
    folder="$1"
    shift
    log="$folder/build.log"
    step "Build ($folder/, log in $log)"
    targets=""
    for target in "$@"; do
        targets="$targets --target $target"
    done
    status="$folder/build.status"
    tty=false
    [ -t 1 ] && tty=true
    # shellcheck disable=SC2086 # the targets are separate words
    { cmake --build "$folder" --parallel 2 $targets 2>&1; echo $? >"$status"; } | tee "$log" |
        show_progress "$tty"
    result="$(cat "$status")"
    rm -f "$status"
    [ "$result" -eq 0 ] || fail "$log" "The build in $folder/ failed."
    grep -q '^\[[1-9]' "$log" || echo "    up to date"
    grep -i "warning:" "$log" || true
}

# Reads ninja's output and prints its progress. Ninja's lines begin with "[done/total]".
show_progress() {
    next=0
    last_total=""
    shown=false
    while IFS= read -r line; do
        case "$line" in
        \[*/*\]*) ;;
        *) continue ;;
        esac
        counts="${line#\[}"
        counts="${counts%%\]*}"
        done_steps="${counts%/*}"
        total="${counts#*/}"
        case "$done_steps$total" in *[!0-9]*) continue ;; esac
        # "[0/n]" opens a step ("Re-checking globbed directories..."); a new total is ninja's
        # second round after CMake regenerated the build files.
        [ "$done_steps" -gt 0 ] || continue
        if [ "$total" != "$last_total" ]; then
            next=0
            last_total="$total"
        fi
        if [ "$1" = true ]; then
            what="${line#*\] }"
            what="${what##* }"
            printf '\r\033[K    [%s/%s] %.60s' "$done_steps" "$total" "${what##*/}"
            shown=true
        elif [ $((done_steps * 10 / total)) -ge "$next" ]; then
            printf '    %3d%% (%s of %s steps)\n' $((done_steps * 100 / total)) "$done_steps" "$total"
            next=$((done_steps * 10 / total + 1))
        fi
    done
    if [ "$shown" = true ]; then
        printf '\n'
    fi
}
