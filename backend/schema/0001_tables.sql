-- Tables, keys and indexes of the application. Keys are chosen for the
-- client's merging inserts (which name no conflict column) and for the live
-- feed, whose delete events carry only the replica identity.

create table public.users (
    id uuid primary key default gen_random_uuid(),
    auth_id uuid unique references auth.users (id) on delete cascade,
    username text not null check (username ~ '^[A-Za-z0-9_-]{1,25}$'),
    display_name text check (char_length(display_name) <= 25),
    avatar_path text,
    created_at timestamptz not null default now(),
    status text not null default 'offline'
        check (status in ('online', 'idle', 'dnd', 'invisible', 'offline')),
    headline text check (char_length(headline) <= 50),
    last_seen timestamptz not null default now(),
    profile_privacy text not null default 'public'
        check (profile_privacy in ('public', 'friends_only', 'private')),
    server_order uuid[] not null default '{}',
    is_bot boolean not null default false
);
create unique index users_username_lower_key on public.users (lower(username));

create table public.friendships (
    id uuid primary key default gen_random_uuid(),
    requester_id uuid not null references public.users (id) on delete cascade,
    addressee_id uuid not null references public.users (id) on delete cascade,
    status text not null default 'pending'
        check (status in ('pending', 'accepted', 'declined', 'blocked')),
    call_status text not null default 'idle' check (call_status in ('idle', 'ringing', 'active')),
    call_caller_id uuid references public.users (id) on delete set null,
    created_at timestamptz not null default now(),
    check (requester_id <> addressee_id)
);
create unique index friendships_pair_key on public.friendships
    (least(requester_id, addressee_id), greatest(requester_id, addressee_id));
create index friendships_addressee_idx on public.friendships (addressee_id);
alter table public.friendships replica identity full;

create table public.servers (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    icon_url text,
    owner_id uuid not null references public.users (id) on delete cascade,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    channel_order uuid[] not null default '{}',
    category_order uuid[] not null default '{}',
    role_order uuid[] not null default '{}'
);
create index servers_owner_idx on public.servers (owner_id);

-- The primary key is the pair so that a delete event names the server and the
-- user; "id" stays the member id that member roles and kicks use.
create table public.server_members (
    id uuid not null unique default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    user_id uuid not null references public.users (id) on delete cascade,
    joined_at timestamptz not null default now(),
    primary key (server_id, user_id)
);
create index server_members_user_idx on public.server_members (user_id);

create table public.channel_categories (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    name text not null,
    created_at timestamptz not null default now()
);
create index channel_categories_server_idx on public.channel_categories (server_id);

create table public.channels (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    name text not null,
    type text not null default 'text' check (type in ('text', 'voice')),
    description text,
    category_id uuid references public.channel_categories (id) on delete set null,
    created_at timestamptz not null default now()
);
create index channels_server_idx on public.channels (server_id);
create index channels_category_idx on public.channels (category_id);

create table public.server_roles (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    name text not null,
    color text check (color ~ '^#[0-9A-Fa-f]{6}$'),
    icon text,
    permissions bigint not null default 933505,
    is_default boolean not null default false,
    created_at timestamptz not null default now()
);
create index server_roles_server_idx on public.server_roles (server_id);
create unique index server_roles_one_default_key on public.server_roles (server_id) where is_default;

create table public.member_roles (
    member_id uuid not null references public.server_members (id) on delete cascade,
    role_id uuid not null references public.server_roles (id) on delete cascade,
    primary key (member_id, role_id)
);
create index member_roles_role_idx on public.member_roles (role_id);

create table public.channel_permission_overrides (
    channel_id uuid not null references public.channels (id) on delete cascade,
    role_id uuid not null references public.server_roles (id) on delete cascade,
    allow bigint not null default 0,
    deny bigint not null default 0,
    primary key (channel_id, role_id)
);
create index channel_permission_overrides_role_idx on public.channel_permission_overrides (role_id);

create table public.server_bans (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    user_id uuid not null,
    banned_by uuid,
    reason text,
    created_at timestamptz not null default now(),
    constraint server_bans_user_id_fkey foreign key (user_id)
        references public.users (id) on delete cascade,
    constraint server_bans_banned_by_fkey foreign key (banned_by)
        references public.users (id) on delete set null,
    unique (server_id, user_id)
);
create index server_bans_user_idx on public.server_bans (user_id);

-- reply_to has no foreign key on purpose: a reply to a deleted message keeps
-- the dangling id so the row can say the original is gone.
create table public.messages (
    id uuid primary key default gen_random_uuid(),
    channel_id uuid not null references public.channels (id) on delete cascade,
    user_id uuid not null references public.users (id) on delete cascade,
    content text check (char_length(content) <= 8000),
    attachments jsonb check (attachments is null or jsonb_typeof(attachments) = 'array'),
    reply_to uuid,
    pinned_at timestamptz,
    pinned_by uuid references public.users (id) on delete set null,
    created_at timestamptz not null default now()
);
create index messages_channel_created_idx on public.messages (channel_id, created_at desc);
create index messages_channel_pinned_idx on public.messages (channel_id) where pinned_at is not null;
create index messages_user_idx on public.messages (user_id);
alter table public.messages replica identity full;

create table public.direct_messages (
    id uuid primary key default gen_random_uuid(),
    sender_id uuid not null references public.users (id) on delete cascade,
    recipient_id uuid not null references public.users (id) on delete cascade,
    content text check (char_length(content) <= 8000),
    attachments jsonb check (attachments is null or jsonb_typeof(attachments) = 'array'),
    reply_to uuid,
    pinned_at timestamptz,
    pinned_by uuid references public.users (id) on delete set null,
    created_at timestamptz not null default now(),
    check (sender_id <> recipient_id)
);
create index direct_messages_pair_idx on public.direct_messages (sender_id, recipient_id, created_at desc);
create index direct_messages_pair_rev_idx on public.direct_messages (recipient_id, sender_id, created_at desc);

-- message_id points into "messages" or "direct_messages" (no foreign key); the
-- key holds all three columns a delete event must carry.
create table public.message_reactions (
    id uuid not null unique default gen_random_uuid(),
    message_id uuid not null,
    message_table text not null default 'messages'
        check (message_table in ('messages', 'direct_messages')),
    user_id uuid not null references public.users (id) on delete cascade,
    emoji text not null check (char_length(emoji) between 1 and 32),
    created_at timestamptz not null default now(),
    primary key (id, message_id, message_table),
    unique (message_id, message_table, user_id, emoji)
);
create index message_reactions_user_idx on public.message_reactions (user_id);

create table public.server_invites (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    created_by uuid not null references public.users (id) on delete cascade,
    code text not null unique check (code ~ '^[A-HJ-NP-Za-hjkmnp-z2-9]{8}$'),
    expires_at timestamptz,
    recipient_id uuid references public.users (id) on delete cascade,
    created_at timestamptz not null default now()
);
create index server_invites_server_idx on public.server_invites (server_id);
create index server_invites_recipient_idx on public.server_invites (recipient_id);

create table public.channel_last_read (
    user_id uuid not null references public.users (id) on delete cascade,
    channel_id uuid not null references public.channels (id) on delete cascade,
    last_read_at timestamptz not null default now(),
    primary key (user_id, channel_id)
);
create index channel_last_read_channel_idx on public.channel_last_read (channel_id);

create table public.dm_last_read (
    user_id uuid not null references public.users (id) on delete cascade,
    friend_id uuid not null references public.users (id) on delete cascade,
    last_read_at timestamptz not null default now(),
    primary key (user_id, friend_id)
);

create table public.dm_muted (
    user_id uuid not null references public.users (id) on delete cascade,
    friend_id uuid not null references public.users (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (user_id, friend_id)
);

create table public.channel_notification_settings (
    user_id uuid not null references public.users (id) on delete cascade,
    channel_id uuid not null references public.channels (id) on delete cascade,
    mode text not null check (mode in ('all', 'mentions', 'muted')),
    primary key (user_id, channel_id)
);
create index channel_notification_settings_channel_idx on public.channel_notification_settings (channel_id);

create table public.server_notification_settings (
    user_id uuid not null references public.users (id) on delete cascade,
    server_id uuid not null references public.servers (id) on delete cascade,
    mode text not null check (mode in ('all', 'mentions', 'muted')),
    primary key (user_id, server_id)
);
create index server_notification_settings_server_idx on public.server_notification_settings (server_id);

create table public.extensions (
    id uuid primary key default gen_random_uuid(),
    name text,
    description text,
    long_description text,
    version text,
    icon_url text,
    permissions text[] not null default '{}',
    category text,
    screenshots text[] not null default '{}',
    bot_display_name text,
    webhook_url text,
    status text not null default 'pending' check (status in ('pending', 'approved', 'rejected')),
    submitted_by uuid references public.users (id) on delete set null,
    bot_user_id uuid unique references public.users (id) on delete set null,
    created_at timestamptz not null default now()
);

-- Signing secrets stay out of every table a client can read.
create table public.extension_secrets (
    extension_id uuid primary key references public.extensions (id) on delete cascade,
    webhook_secret text not null
);

create table public.server_extensions (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    extension_id uuid not null references public.extensions (id) on delete cascade,
    enabled boolean not null default true,
    update_reason text,
    created_at timestamptz not null default now(),
    unique (server_id, extension_id)
);
create index server_extensions_extension_idx on public.server_extensions (extension_id);
alter table public.server_extensions replica identity full;

create table public.extension_votes (
    extension_id uuid not null references public.extensions (id) on delete cascade,
    user_id uuid not null references public.users (id) on delete cascade,
    vote smallint not null check (vote in (-1, 1)),
    primary key (extension_id, user_id)
);

create table public.extension_slash_commands (
    id uuid primary key default gen_random_uuid(),
    extension_id uuid not null references public.extensions (id) on delete cascade,
    command text not null check (command ~ '^\S+$' and command not like '/%'),
    description text not null,
    args_hint text,
    unique (extension_id, command)
);

create table public.extension_panel_states (
    id uuid primary key default gen_random_uuid(),
    server_id uuid not null references public.servers (id) on delete cascade,
    extension_id uuid not null references public.extensions (id) on delete cascade,
    user_id uuid references public.users (id) on delete cascade,
    state jsonb,
    updated_at timestamptz not null default now(),
    unique nulls not distinct (server_id, extension_id, user_id)
);

-- One row per user: joining another voice channel replaces the row.
create table public.voice_participants (
    user_id uuid primary key references public.users (id) on delete cascade,
    channel_id uuid not null references public.channels (id) on delete cascade,
    muted boolean not null default false,
    deafened boolean not null default false,
    camera_on boolean not null default false,
    screen_sharing boolean not null default false,
    updated_at timestamptz not null default now()
);
create index voice_participants_channel_idx on public.voice_participants (channel_id);
alter table public.voice_participants replica identity full;

create table public.push_subscriptions (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references public.users (id) on delete cascade,
    token text not null,
    platform text,
    created_at timestamptz not null default now()
);
create index push_subscriptions_user_idx on public.push_subscriptions (user_id);
