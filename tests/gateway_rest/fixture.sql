-- A small schema with the shapes the client's queries take: to-one and
-- to-many keys, two keys to one table, a key reached through a unique
-- column, composite keys for merging inserts, row-level security and
-- functions of every result kind.
create table public.users (
    id uuid primary key default gen_random_uuid(),
    username text not null unique,
    display_name text,
    status text not null default 'offline',
    score integer,
    created_at timestamptz not null default '2026-01-01T00:00:00.123456+00:00'
);
create table public.servers (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    owner_id uuid not null references public.users (id)
);
create table public.server_members (
    id uuid not null unique default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    user_id uuid not null references public.users (id),
    primary key (server_id, user_id)
);
create table public.member_roles (
    member_id uuid not null references public.server_members (id) on delete cascade,
    role text not null,
    primary key (member_id, role)
);
create table public.server_bans (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id),
    user_id uuid not null references public.users (id),
    banned_by uuid not null references public.users (id),
    reason text
);
create table public.extensions (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    submitted_by uuid references public.users (id),
    created_at timestamptz not null default now()
);
create table public.channel_last_read (
    user_id uuid not null references public.users (id),
    channel_id uuid not null,
    last_read_at timestamptz not null,
    primary key (user_id, channel_id)
);
create table public.notes (
    id bigserial primary key,
    owner uuid not null default auth.uid(),
    body text not null,
    tags text[] not null default '{}',
    meta jsonb
);
alter table public.notes enable row level security;
create policy notes_own on public.notes using (owner = auth.uid()) with check (owner = auth.uid());
create table public.canary (id integer primary key, word text);

grant select on all tables in schema public to anon;
grant select, insert, update, delete on all tables in schema public to authenticated, service_role;
grant insert on public.notes to anon;
grant usage on all sequences in schema public to anon, authenticated, service_role;

create function public.member_count(p_server_id uuid) returns integer
language sql stable as $$ select count(*)::int from public.server_members where server_id = p_server_id $$;

create function public.servers_of(p_user_id uuid)
returns table (server_id uuid, server_name text)
language sql stable as $$
    select s.id, s.name from public.server_members m join public.servers s on s.id = m.server_id
    where m.user_id = p_user_id
$$;

create function public.whoami() returns text
language sql stable as $$ select coalesce(auth.uid()::text, auth.role()) $$;

create function public.touch_canary(p_word text default 'touched') returns void
language sql as $$ update public.canary set word = p_word $$;

create function public.fail_with(p_code text) returns void
language plpgsql as $$ begin raise exception 'custom failure' using errcode = p_code; end $$;

insert into public.users (id, username, display_name, score) values
    ('00000000-0000-4000-8000-000000000001', 'alice', 'Alice', 10),
    ('00000000-0000-4000-8000-000000000002', 'bob', 'Bob', null),
    ('00000000-0000-4000-8000-000000000003', 'we,ird (name)":x', 'a,b (c) "d": e\f', 5);
insert into public.servers (id, name, owner_id) values
    ('00000000-0000-4000-8000-0000000000a1', 'Lounge', '00000000-0000-4000-8000-000000000001'),
    ('00000000-0000-4000-8000-0000000000a2', 'Quiet', '00000000-0000-4000-8000-000000000002');
insert into public.server_members (id, server_id, user_id) values
    ('00000000-0000-4000-8000-0000000000b1', '00000000-0000-4000-8000-0000000000a1', '00000000-0000-4000-8000-000000000001'),
    ('00000000-0000-4000-8000-0000000000b2', '00000000-0000-4000-8000-0000000000a1', '00000000-0000-4000-8000-000000000002'),
    ('00000000-0000-4000-8000-0000000000b3', '00000000-0000-4000-8000-0000000000a2', '00000000-0000-4000-8000-000000000002');
insert into public.member_roles (member_id, role) values
    ('00000000-0000-4000-8000-0000000000b1', 'admin'),
    ('00000000-0000-4000-8000-0000000000b3', 'mod');
insert into public.server_bans (server_id, user_id, banned_by, reason) values
    ('00000000-0000-4000-8000-0000000000a1', '00000000-0000-4000-8000-000000000003', '00000000-0000-4000-8000-000000000001', 'spam');
insert into public.extensions (name, submitted_by, created_at) values
    ('Dice', '00000000-0000-4000-8000-000000000001', '2026-01-02T00:00:00Z'),
    ('Polls', null, '2026-01-03T00:00:00Z');
insert into public.canary (id, word) values (1, 'alive');
