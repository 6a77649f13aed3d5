-- Sessions of the gateway's auth service. Refresh tokens are kept only as
-- SHA-256 hashes. No client role gets any right here: only the gateway reads
-- and writes these tables.

create table if not exists auth.sessions (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    created_at timestamptz not null default now(),
    refreshed_at timestamptz
);

create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- One row per token ever issued in a session; "revoked" marks those rotated
-- away. Presenting a revoked one ends the session (it was copied or stolen).
create table if not exists auth.refresh_tokens (
    token_hash text primary key,
    session_id uuid not null references auth.sessions (id) on delete cascade,
    revoked boolean not null default false,
    created_at timestamptz not null default now()
);

create index if not exists refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

revoke all on auth.sessions, auth.refresh_tokens from public, anon, authenticated, service_role;
