# What the deployment tests share: starting FTP servers on the loopback address and stopping them
# (each also ends by itself after its time limit), laying out a console's folder and checking it.
# Sourced by run-case.sh and debian-server.sh.

server_pids=()
server_port=
readonly server_time_limit=120   # The longest a test's server lives, whatever the test does.
readonly module_name=VarnelLoaderPlugin.dll

stop_servers() {
    local pid
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    server_pids=()
}

# Waits for a file that a process writes when it is ready (bounded, so a broken server cannot hang
# the test; the verdict never depends on how long it took).
wait_for_file() {
    local waited=0
    until [ -s "$1" ]; do
        [ "$waited" -lt 600 ] || return 1
        sleep 0.1
        waited=$((waited + 1))
    done
}

# start_fault_server PYTHON WORK USER PASSWORD FAULTS HALF: serves WORK/root; sets server_port.
start_fault_server() {
    FAULT_SERVER_PASSWORD=$4 "$1" "$(dirname "${BASH_SOURCE[0]}")/fault-server.py" --root "$2/root" \
        --port-file "$2/port" --user "$3" --faults "$5" --half "$6" --time-limit "$server_time_limit" \
        >"$2/server.log" 2>&1 &
    server_pids+=($!)
    wait_for_file "$2/port" || { echo "the fault server did not start:" >&2; cat "$2/server.log" >&2; return 1; }
    server_port=$(cat "$2/port")
}

# The colour of a file by its SHA-256 among the modules, "-" for no file, "partial" for another.
colour_of() {
    local file=$1 modules=$2 colour
    [ -e "$file" ] || { echo -; return; }
    for colour in green red orange; do
        cmp -s "$file" "$modules/$colour/$module_name" && { echo "$colour"; return; }
    done
    echo partial
}

# lay_out_folder FOLDER HOST/PREVIOUS MODULES
lay_out_folder() {
    local host=${2%/*} previous=${2#*/}
    [ "$host" = - ] || cp "$3/$host/$module_name" "$1/$module_name"
    [ "$previous" = - ] || cp "$3/$previous/$module_name" "$1/$module_name.previous"
}

# check_folder FOLDER HOST/PREVIOUS MODULES: what the folder holds, whole modules only, no upload left.
check_folder() {
    local expected_host=${2%/*} expected_previous=${2#*/} host previous status=0
    host=$(colour_of "$1/$module_name" "$3")
    previous=$(colour_of "$1/$module_name.previous" "$3")
    [ "$host" = "$expected_host" ] || { echo "FAIL: $module_name is $host, expected $expected_host" >&2; status=1; }
    [ "$previous" = "$expected_previous" ] ||
        { echo "FAIL: $module_name.previous is $previous, expected $expected_previous" >&2; status=1; }
    [ ! -e "$1/$module_name.new" ] || { echo "FAIL: $module_name.new was left in the folder" >&2; status=1; }
    echo "folder: $module_name $host, $module_name.previous $previous"
    return "$status"
}
