# Sourced by the scripts that root may run in someone else's checkout (sudo in your own): the build
# runs as the checkout's owner, so no file in it ends up belonging to root.

# The account that builds here: the checkout's owner when run as root, else the caller.
checkout_owner() {
  if [ "$(id -u)" -ne 0 ]; then
    id -un
    return
  fi
  local owner
  owner="$(stat -c %U .)"
  # An owner without an account name (a folder from another machine) cannot be switched to.
  [ "$owner" = UNKNOWN ] && owner=root
  echo "$owner"
}

# Runs a command as the checkout's owner.
as_owner() {
  local owner
  owner="$(checkout_owner)"
  if [ "$(id -u)" -eq 0 ] && [ "$owner" != root ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

# A build folder left by an earlier run as root is handed back to the owner when we are root;
# a normal user is told how to remove it. Returns non-zero when the folder stays unusable.
claim_build_folder() {
  local folder="$1" owner stranger
  owner="$(checkout_owner)"
  [ -e "$folder" ] || return 0
  stranger="$(find "$folder" ! -user "$owner" -print -quit)"
  [ -z "$stranger" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    chown -R "$owner": "$folder"
    return 0
  fi
  echo "$folder/ has files that belong to $(stat -c %U "$stranger") (an earlier run as root?)." >&2
  echo "Remove it and run again:  su -c 'rm -rf $folder'  (or with sudo)" >&2
  return 1
}
