-- Per-bucket limits as a hosted project has them; the application's
-- migrations fill them in when the columns exist.
alter table storage.buckets add column if not exists file_size_limit bigint;
alter table storage.buckets add column if not exists allowed_mime_types text[];
